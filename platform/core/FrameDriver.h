// The handle Engine::AddFrameDriver returns, apart from the engine so that a kit's
// header can hold one without seeing the engine.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace hm {

class Engine;

namespace detail {
// A driver as the engine and its handle share it. The engine walks its drivers each
// frame without touching a reference count; a handle let go only marks its driver
// dropped, and the engine lets the driver go between walks, never while it runs.
struct FrameDriverSlot {
  std::function<void()> drive;
  // The engine's count of its drivers that are neither resting nor dropped: with none,
  // a frame does not walk them at all. Shared, as a handle may outlive its engine.
  std::shared_ptr<std::size_t> running;
  bool dropped = false;
  bool resting = false;

  void SetResting(bool value) {
    if (value == resting || dropped) return;
    resting = value;
    if (value) --*running;
    else ++*running;
  }
};
}  // namespace detail

// A frame driver's hold on its place in the engine: the driver runs once a frame for as
// long as its handle (or the one it was moved to) is held. Whoever adds a driver keeps the handle as a
// member declared last, so the driver stops before anything it reads is gone. It may
// outlive the engine.
class [[nodiscard]] FrameDriverHandle {
 public:
  FrameDriverHandle() = default;
  FrameDriverHandle(FrameDriverHandle&& other) noexcept : slot_(std::move(other.slot_)) {}
  FrameDriverHandle& operator=(FrameDriverHandle&& other) noexcept {
    if (this != &other) {
      Drop();
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  FrameDriverHandle(const FrameDriverHandle&) = delete;
  FrameDriverHandle& operator=(const FrameDriverHandle&) = delete;
  ~FrameDriverHandle() { Drop(); }

  // A driver with nothing to do rests: frames pass it over, at the cost of a test,
  // until its owner has work for it again and wakes it (it then runs from the next
  // walk of the drivers on, or in the walk under way if that has not reached it yet).
  void Rest() {
    if (slot_) slot_->SetResting(true);
  }
  void Wake() {
    if (slot_) slot_->SetResting(false);
  }

 private:
  friend class Engine;
  explicit FrameDriverHandle(std::shared_ptr<detail::FrameDriverSlot> slot) : slot_(std::move(slot)) {}
  void Drop() {
    if (!slot_) return;
    slot_->SetResting(true);
    slot_->dropped = true;
    slot_.reset();
  }
  std::shared_ptr<detail::FrameDriverSlot> slot_;
};

}  // namespace hm
