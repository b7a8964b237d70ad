/*
 * Gives components their memory and runs the sequences they start. A small component takes its
 * block from the arena of the innermost PlaceComponentsIn, or from a process-wide one outside any;
 * delete must judge the size the same way as new did. A finished sequence only queues its slot,
 * and the next StartSequence frees it, while EndSequences stops whatever is left at teardown or
 * destruction.
 */
#include "core/Component.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/Engine.h"
#include "core/detail/EngineState.h"
#include "core/SceneObject.h"
#include "core/detail/ComponentArena.h"

namespace hm {

namespace {

detail::ComponentArena* placing = nullptr;

// Components made outside any scene's placement: held for the whole process.
detail::ComponentArena& Loose() {
  // Never deleted, so a component destroyed late in process exit still finds its memory there.
  static detail::ComponentArena* const loose = new detail::ComponentArena;
  return *loose;
}

}  // namespace

// Scopes nest: each puts back the outer arena when it ends, and a null scene selects the loose
// arena, not the outer one.
PlaceComponentsIn::PlaceComponentsIn(Scene* scene) : outer_(placing) { placing = scene ? &scene->Arena() : nullptr; }
PlaceComponentsIn::~PlaceComponentsIn() { placing = outer_; }

void* Component::operator new(std::size_t size) {
  if (!detail::ComponentArena::Takes(size)) return ::operator new(size);
  return (placing ? *placing : Loose()).Allocate(size);
}

void Component::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (detail::ComponentArena::Takes(size)) detail::ComponentArena::Free(p, size);
  else ::operator delete(p);
}

void* Component::operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
void Component::operator delete(void* p, std::size_t /*size*/, std::align_val_t align) noexcept {
  ::operator delete(p, align);
}

Component::~Component() {
  EndSequences();
  // A component never attached to an object has nothing to unregister.
  if (object_) detail::StateOf(object_->GetEngine()).Unregister(*this);
}

Transform& Component::GetTransform() const { return object_->GetTransform(); }
Engine& Component::GetEngine() const { return object_->GetEngine(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  detail::StateOf(GetEngine()).Refresh(*this);
}

SequenceHandle Component::StartSequence(Sequence sequence) {
  if (!sequences_) sequences_ = std::make_unique<Sequences>();
  auto& [started, finished, freed] = *sequences_;
  // Frees the frames of the sequences finished since the last start, and only those,
  // so a start costs the same however many others are still waiting.
  for (std::size_t slot : finished) {
    auto& c = started[slot];
    if (!c) continue;
    if (auto h = std::exchange(c->handle, {})) h.destroy();
    c->owner = nullptr;
    c.reset();
    ++freed;
  }
  finished.clear();
  while (!started.empty() && !started.back()) {
    started.pop_back();
    --freed;
  }
  // Closed up once at least half are free: a cost spread over the starts that freed them.
  if (freed > 8 && 2 * freed > started.size()) {
    // With 20 slots, 11 empty ones get here (22 > 20) but 10 do not. Slots are renumbered because
    // finishing reports by slot, and none is queued now.
    std::erase(started, nullptr);
    for (std::size_t i = 0; i < started.size(); ++i) started[i]->slot = i;
    freed = 0;
  }
  Sequence::Handle h = sequence.handle_;
  sequence.handle_ = {};
  auto control = h.promise().control;
  control->engine = &GetEngine();
  control->handle = h;
  control->owner = this;
  control->slot = started.size();
  started.push_back(control);
  // Listed first, as this step may already run to the end and report its slot.
  h.resume();
  return SequenceHandle(control);
}

void Component::EndSequences() {
  if (!sequences_) return;
  for (auto& c : sequences_->started) {
    if (!c) continue;
    if (auto h = std::exchange(c->handle, {})) h.destroy();
    c->owner = nullptr;
    c->finished = true;
    // Whoever waits on an ended sequence is resumed by the engine instead of waiting forever.
    for (auto& w : c->waiters) detail::StateOf(*c->engine).MakeReady(std::move(w));
    c->waiters.clear();
  }
  sequences_->started.clear();
  sequences_->finished.clear();
  sequences_->freed = 0;
}

}  // namespace hm
