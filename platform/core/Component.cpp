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
  std::erase_if(sequences_, [](const auto& c) {
    if (!c->finished) return false;
    if (auto h = std::exchange(c->handle, {})) h.destroy();
    return true;
  });
  Sequence::Handle h = sequence.handle_;
  sequence.handle_ = {};
  auto control = h.promise().control;
  control->engine = &GetEngine();
  control->handle = h;
  sequences_.push_back(control);
  h.resume();
  return SequenceHandle(control);
}

void Component::EndSequences() {
  for (auto& c : sequences_) {
    if (auto h = std::exchange(c->handle, {})) h.destroy();
    c->finished = true;
    for (auto& w : c->waiters) c->engine->MakeReady(std::move(w));
    c->waiters.clear();
  }
  sequences_.clear();
}

}  // namespace hm
