// The handle Engine::AddFrameDriver returns, apart from the engine so that a kit's
// header can hold one without seeing the engine.
#pragma once

#include <functional>
#include <memory>

namespace hm {

class Engine;

// A frame driver's hold on its place in the engine: the driver runs once a frame for as
// long as its handle (or the one it was moved to) is held. Whoever adds a driver keeps the handle as a
// member declared last, so the driver stops before anything it reads is gone. It may
// outlive the engine.
class [[nodiscard]] FrameDriverHandle {
 public:
  FrameDriverHandle() = default;
  FrameDriverHandle(FrameDriverHandle&&) noexcept = default;
  FrameDriverHandle& operator=(FrameDriverHandle&&) noexcept = default;
  FrameDriverHandle(const FrameDriverHandle&) = delete;
  FrameDriverHandle& operator=(const FrameDriverHandle&) = delete;

 private:
  friend class Engine;
  explicit FrameDriverHandle(std::shared_ptr<const std::function<void()>> drive) : drive_(std::move(drive)) {}
  std::shared_ptr<const std::function<void()>> drive_;
};

}  // namespace hm
