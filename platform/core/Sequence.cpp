#include "core/Sequence.h"

#include <exception>
#include <string>

#include "core/Engine.h"
#include "core/detail/EngineState.h"

namespace hm {

Sequence::~Sequence() {
  if (handle_) handle_.destroy();  // never started
}

bool SequenceHandle::Finished() const {
  auto c = control_.lock();
  return !c || c->finished;
}

void Sequence::promise_type::unhandled_exception() noexcept {
  if (!control->engine) return;
  try {
    throw;
  } catch (const std::exception& e) {
    control->engine->GetLog().Error(std::string("sequence ended by an exception: ") + e.what());
  } catch (...) {
    control->engine->GetLog().Error("sequence ended by an unknown exception");
  }
}

namespace detail {

void FinalAwaiter::await_suspend(Sequence::Handle h) noexcept {
  // The frame stays until its component prunes it: destroying a coroutine from
  // inside its own final suspension is not safe with every compiler.
  SequenceControl& c = *h.promise().control;
  c.finished = true;
  for (auto& w : c.waiters) MakeReady(*c.engine, w);
  c.waiters.clear();
  if (c.owner) c.owner->SequenceFinished(c.slot);
}

void ParkGameTimer(Engine& engine, const std::shared_ptr<SequenceControl>& c, double seconds) {
  StateOf(engine).ParkGameTimer(c, seconds);
}
void ParkRealTimer(Engine& engine, const std::shared_ptr<SequenceControl>& c, double seconds) {
  StateOf(engine).ParkRealTimer(c, seconds);
}
void MakeReady(Engine& engine, const std::weak_ptr<SequenceControl>& c) { StateOf(engine).MakeReady(c); }

}  // namespace detail
}  // namespace hm
