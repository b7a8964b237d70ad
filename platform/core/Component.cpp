#include "core/Component.h"

#include <algorithm>
#include <utility>

#include "core/Engine.h"
#include "core/SceneObject.h"

namespace hm {

Component::~Component() {
  EndSequences();
  if (object_) object_->GetEngine().Unregister(*this);
}

Transform& Component::GetTransform() const { return object_->GetTransform(); }
Engine& Component::GetEngine() const { return object_->GetEngine(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  GetEngine().Refresh(*this);
}

SequenceHandle Component::StartSequence(Sequence sequence) {
  // Frees the frames of the sequences finished since the last start, and only those,
  // so a start costs the same however many others are still waiting.
  for (std::size_t slot : finishedSequences_) {
    auto& c = sequences_[slot];
    if (!c) continue;
    if (auto h = std::exchange(c->handle, {})) h.destroy();
    c->owner = nullptr;
    c.reset();
    ++freedSequenceSlots_;
  }
  finishedSequences_.clear();
  while (!sequences_.empty() && !sequences_.back()) {
    sequences_.pop_back();
    --freedSequenceSlots_;
  }
  // Closed up once at least half are free: a cost spread over the starts that freed them.
  if (freedSequenceSlots_ > 8 && 2 * freedSequenceSlots_ > sequences_.size()) {
    std::erase(sequences_, nullptr);
    for (std::size_t i = 0; i < sequences_.size(); ++i) sequences_[i]->slot = i;
    freedSequenceSlots_ = 0;
  }
  Sequence::Handle h = sequence.handle_;
  sequence.handle_ = {};
  auto control = h.promise().control;
  control->engine = &GetEngine();
  control->handle = h;
  control->owner = this;
  control->slot = sequences_.size();
  sequences_.push_back(control);
  h.resume();
  return SequenceHandle(control);
}

void Component::EndSequences() {
  for (auto& c : sequences_) {
    if (!c) continue;
    if (auto h = std::exchange(c->handle, {})) h.destroy();
    c->owner = nullptr;
    c->finished = true;
    for (auto& w : c->waiters) c->engine->MakeReady(std::move(w));
    c->waiters.clear();
  }
  sequences_.clear();
  finishedSequences_.clear();
  freedSequenceSlots_ = 0;
}

}  // namespace hm
