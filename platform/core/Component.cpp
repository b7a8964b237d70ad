#include "core/Component.h"

#include <algorithm>
#include <limits>
#include <memory_resource>
#include <utility>

#include "core/Engine.h"
#include "core/SceneObject.h"

#if defined(__SANITIZE_ADDRESS__)
#define HM_POISON_FREED_COMPONENTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HM_POISON_FREED_COMPONENTS 1
#endif
#endif
#ifdef HM_POISON_FREED_COMPONENTS
#include <sanitizer/asan_interface.h>
#endif

namespace hm {

namespace detail {

// Blocks of like size sit side by side, and a freed block serves the next component
// of its size, so a scene that keeps making and destroying objects stays within what
// it once held. Freed with the last of its scene and its components.
class ComponentArena {
 public:
  static constexpr std::size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

  void* Allocate(std::size_t bytes) {
    void* block = pool_.allocate(bytes, kAlign);
    ++blocks_;
#ifdef HM_POISON_FREED_COMPONENTS
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
    return block;
  }
  void Free(void* block, std::size_t bytes) noexcept {
#ifdef HM_POISON_FREED_COMPONENTS
    // Reused memory would hide a read of a destroyed component from the sanitizer.
    ASAN_POISON_MEMORY_REGION(block, bytes);
#endif
    pool_.deallocate(block, bytes, kAlign);
    if (--blocks_ == 0 && !held_) delete this;
  }
  // Its scene is gone: freed now, or with the last component still in it.
  void Release() noexcept {
    held_ = false;
    if (blocks_ == 0) delete this;
  }

 private:
  std::pmr::unsynchronized_pool_resource pool_;
  std::size_t blocks_ = 0;
  bool held_ = true;
};

}  // namespace detail

namespace {

// Before each component: where its memory came from, to give it back there.
struct alignas(detail::ComponentArena::kAlign) BlockHeader {
  detail::ComponentArena* arena;
  std::size_t bytes;
};

detail::ComponentArena* placing = nullptr;

}  // namespace

Scene::~Scene() {
  if (arena_) arena_->Release();
}

detail::ComponentArena& Scene::Arena() {
  if (!arena_) arena_ = new detail::ComponentArena;
  return *arena_;
}

PlaceComponentsIn::PlaceComponentsIn(Scene* scene) : outer_(placing) { placing = scene ? &scene->Arena() : nullptr; }
PlaceComponentsIn::~PlaceComponentsIn() { placing = outer_; }

void* Component::operator new(std::size_t size) {
  if (size > std::numeric_limits<std::size_t>::max() - sizeof(BlockHeader)) throw std::bad_alloc();
  const std::size_t bytes = sizeof(BlockHeader) + size;
  detail::ComponentArena* arena = placing;
  void* block = arena ? arena->Allocate(bytes) : ::operator new(bytes);
  return new (block) BlockHeader{arena, bytes} + 1;
}

void Component::operator delete(void* p) noexcept {
  if (!p) return;
  BlockHeader* header = static_cast<BlockHeader*>(p) - 1;
  const BlockHeader h = *header;
  if (h.arena) h.arena->Free(header, h.bytes);
  else ::operator delete(header);
}

void* Component::operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
void Component::operator delete(void* p, std::align_val_t align) noexcept { ::operator delete(p, align); }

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
    for (auto& w : c->waiters) c->engine->MakeReady(std::move(w));
    c->waiters.clear();
  }
  sequences_->started.clear();
  sequences_->finished.clear();
  sequences_->freed = 0;
}

}  // namespace hm
