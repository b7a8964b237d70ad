// Where the components of a scene live (see PlaceComponentsIn in Component.h).
// Core's own: no header outside core/ sees it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define HM_COMPONENTS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HM_COMPONENTS_UNDER_ASAN 1
#endif
#endif
#ifdef HM_COMPONENTS_UNDER_ASAN
#include <sanitizer/asan_interface.h>
#define HM_POISON(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define HM_UNPOISON(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define HM_POISON(block, bytes) static_cast<void>(0)
#define HM_UNPOISON(block, bytes) static_cast<void>(0)
#endif

namespace hm::detail {

// Blocks cut one after another from large chunks, in the order the components are
// made, with nothing between them: a pass over a scene's components walks memory
// nearly in order, and reads no more cache lines than the components fill. Each
// chunk starts with its arena, so a block is given back from its address and size
// alone, with no header before it. A freed block serves the next component of its size, so a scene
// that keeps making and destroying objects stays within what it once held. Freed
// with the last of its scene and its components.
class ComponentArena {
 public:
  static constexpr std::size_t kChunk = std::size_t{64} << 10;  // bytes, and the chunks' alignment
  static constexpr std::size_t kGrain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  static constexpr std::size_t kLargest = 1024;  // larger components come from the heap
#ifdef HM_COMPONENTS_UNDER_ASAN
  // Poisoned after each block, so that a write past the end of one component is
  // caught as on the heap instead of landing in the next.
  static constexpr std::size_t kRedZone = kGrain;
#else
  static constexpr std::size_t kRedZone = 0;
#endif

  ComponentArena() = default;
  ComponentArena(const ComponentArena&) = delete;
  ComponentArena& operator=(const ComponentArena&) = delete;
  ~ComponentArena() {
    while (last_) {
      Chunk* previous = last_->previous;
      HM_UNPOISON(last_, kChunk);
      ::operator delete(static_cast<void*>(last_), std::align_val_t{kChunk});
      last_ = previous;
    }
  }

  static bool Takes(std::size_t bytes) { return bytes <= kLargest; }

  void* Allocate(std::size_t bytes) {
    const std::size_t size = Rounded(bytes);
    void* block = free_[size / kGrain];
    if (block) {
      HM_UNPOISON(block, size);
      free_[size / kGrain] = *static_cast<void**>(block);
    } else {
      if (static_cast<std::size_t>(end_ - next_) < size + kRedZone) AddChunk();
      block = next_;
      next_ += size + kRedZone;
      HM_UNPOISON(block, bytes);  // to the byte, as the heap would
    }
    ++blocks_;
    return block;
  }

  static void Free(void* block, std::size_t bytes) noexcept {
    const auto chunk = reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t{kChunk} - 1);
    ComponentArena& arena = *reinterpret_cast<Chunk*>(chunk)->arena;
    const std::size_t size = Rounded(bytes);
#ifdef HM_COMPONENTS_UNDER_ASAN
    // Never handed out again: a read of a destroyed component stays a use after free.
    HM_POISON(block, size);
#else
    *new (block) void* = arena.free_[size / kGrain];
    arena.free_[size / kGrain] = block;
#endif
    if (--arena.blocks_ == 0 && !arena.held_) delete &arena;
  }

  // Its scene is gone: freed now, or with the last component still in it.
  void Release() noexcept {
    held_ = false;
    if (blocks_ == 0) delete this;
  }

 private:
  struct alignas(64) Chunk {  // blocks start on a cache line
    ComponentArena* arena;
    Chunk* previous;
  };
  static std::size_t Rounded(std::size_t bytes) { return (std::max<std::size_t>(bytes, 1) + kGrain - 1) / kGrain * kGrain; }

  void AddChunk() {
    void* raw = ::operator new(kChunk, std::align_val_t{kChunk});
    last_ = new (raw) Chunk{this, last_};
    next_ = static_cast<std::byte*>(raw) + sizeof(Chunk);
    end_ = static_cast<std::byte*>(raw) + kChunk;
    HM_POISON(next_, static_cast<std::size_t>(end_ - next_));
  }

  Chunk* last_ = nullptr;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::array<void*, kLargest / kGrain + 1> free_{};  // by size in grains
  std::size_t blocks_ = 0;
  bool held_ = true;
};

}  // namespace hm::detail
