// Cost of an idle frame: many components, many sequences waiting far in the
// future. Pending waits sit in a timer queue, so they should cost nothing per frame.
#include <benchmark/benchmark.h>

#include "core/Engine.h"

namespace {

class Waiter : public hm::Component {
 public:
  hm::Sequence LongWait() { co_await hm::WaitSeconds{1e6}; }
};

void BM_IdleFrame(benchmark::State& state) {
  hm::Engine engine;
  const auto objects = state.range(0);
  const auto sequencesPerObject = state.range(1);
  for (int i = 0; i < objects; ++i) {
    auto& w = engine.CreateObject("o").Add<Waiter>();
    for (int s = 0; s < sequencesPerObject; ++s) w.StartSequence(w.LongWait());
  }
  engine.Frame();
  for (auto _ : state) engine.Frame();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdleFrame)->Args({100, 0})->Args({100, 10})->Args({1000, 0})->Args({1000, 10});

}  // namespace
