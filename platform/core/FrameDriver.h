// The handle Engine::AddFrameDriver returns, apart from the engine so that a kit's
// header can hold one without seeing the engine.
#pragma once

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
  bool dropped = false;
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

 private:
  friend class Engine;
  explicit FrameDriverHandle(std::shared_ptr<detail::FrameDriverSlot> slot) : slot_(std::move(slot)) {}
  void Drop() {
    if (slot_) slot_->dropped = true;
    slot_.reset();
  }
  std::shared_ptr<detail::FrameDriverSlot> slot_;
};

}  // namespace hm
