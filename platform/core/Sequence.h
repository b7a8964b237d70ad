// Timed sequences: coroutines started on a component. The first step runs inside
// StartSequence; later steps are resumed by the engine's frame loop after a wait.
// A sequence lives no longer than the component that started it.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace hm {

class Component;
class Engine;

namespace detail {
struct SequenceControl;
}

// Return type of a sequence coroutine. Started lazily: nothing runs until the
// component's StartSequence resumes it.
class Sequence {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  Sequence(Sequence&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Sequence& operator=(Sequence&&) = delete;
  ~Sequence();

 private:
  friend class Component;
  explicit Sequence(Handle h) : handle_(h) {}
  Handle handle_;
};

// Weak view of a started sequence, to wait for it or ask whether it has ended.
class SequenceHandle {
 public:
  SequenceHandle() = default;
  // True once the sequence has run to its end or was ended with its component.
  bool Finished() const;

 private:
  friend class Component;
  friend struct WaitFor;
  explicit SequenceHandle(std::weak_ptr<detail::SequenceControl> c) : control_(std::move(c)) {}
  std::weak_ptr<detail::SequenceControl> control_;
};

namespace detail {

struct SequenceControl {
  Sequence::Handle handle;  // empty once the frame is gone
  Engine* engine = nullptr;
  Component* owner = nullptr;  // the component that started it, until it frees the frame
  std::size_t slot = 0;        // its place in the owner's list
  bool finished = false;
  std::vector<std::weak_ptr<SequenceControl>> waiters;  // sequences waiting for this one
};

struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) noexcept;
  void await_resume() const noexcept {}
};

// Engine-side parking of a suspended sequence; implemented with the engine's scheduler.
void ParkGameTimer(Engine& engine, const std::shared_ptr<SequenceControl>& c, double seconds);
void ParkRealTimer(Engine& engine, const std::shared_ptr<SequenceControl>& c, double seconds);
void MakeReady(Engine& engine, const std::weak_ptr<SequenceControl>& c);

}  // namespace detail

struct Sequence::promise_type {
  std::shared_ptr<detail::SequenceControl> control = std::make_shared<detail::SequenceControl>();

  Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  detail::FinalAwaiter final_suspend() noexcept { return {}; }
  void return_void() noexcept {}
  void unhandled_exception() noexcept;
};

// co_await WaitSeconds{s}: s seconds of game time. Stands still while the time
// scale is 0; even 0 seconds ends no earlier than the next frame.
struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const {
    detail::ParkGameTimer(*h.promise().control->engine, h.promise().control, seconds);
  }
  void await_resume() const noexcept {}
};

// co_await WaitRealSeconds{s}: s seconds of real time, running at any time scale.
struct WaitRealSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const {
    detail::ParkRealTimer(*h.promise().control->engine, h.promise().control, seconds);
  }
  void await_resume() const noexcept {}
};

// co_await WaitFor{other}: until another sequence has ended (at once if it has).
// Holds a pointer, not a copy: GCC 12 may destroy a co_await temporary twice, so
// awaiters used as temporaries stay trivially destructible.
struct WaitFor {
  const SequenceHandle* other;
  explicit WaitFor(const SequenceHandle& h) : other(&h) {}
  bool await_ready() const noexcept { return other->Finished(); }
  void await_suspend(Sequence::Handle h) const {
    other->control_.lock()->waiters.push_back(h.promise().control);
  }
  void await_resume() const noexcept {}
};
static_assert(std::is_trivially_destructible_v<WaitFor> && std::is_trivially_destructible_v<WaitSeconds> &&
              std::is_trivially_destructible_v<WaitRealSeconds>);

// Base for awaiting an engine service (a web request, a kit call): Park keeps a
// weak hold on the sequence; Wake resumes it in the frame loop's sequence step.
class ServiceWait {
 public:
  void Park(Sequence::Handle h) { waiter_ = h.promise().control, engine_ = h.promise().control->engine; }
  void Wake() {
    if (engine_) detail::MakeReady(*engine_, waiter_);
  }

 private:
  std::weak_ptr<detail::SequenceControl> waiter_;
  Engine* engine_ = nullptr;
};

}  // namespace hm
