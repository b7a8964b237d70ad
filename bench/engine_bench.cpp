// The engine's hot path, each measured beside what it should cost: every-frame
// dispatch against a bare loop of virtual calls, an idle scene against an empty one,
// and the k-th sequence start on a component against the first.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/Engine.h"

namespace {

constexpr int kComponents = 10'000;

// --- dispatch: the engine's every-frame pass against a bare virtual loop ---

class Counting : public hm::Component {
 public:
  static inline std::int64_t count = 0;

 protected:
  void OnFrame() override { ++count; }
};

void BM_EveryFrameDispatch(benchmark::State& state) {
  hm::Engine engine;
  engine.SetTargetFrameRate(10);  // one physics pass every other frame; none take part
  for (int i = 0; i < kComponents; ++i) engine.CreateObject("o").Add<Counting>();
  engine.Frame();
  for (auto _ : state) engine.Frame();
  benchmark::DoNotOptimize(Counting::count);
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_EveryFrameDispatch);

struct Ticking {
  virtual ~Ticking() = default;
  virtual void Tick() = 0;
};
struct CountingTick : Ticking {
  static inline std::int64_t count = 0;
  void Tick() override { ++count; }
};

void BM_BareVirtualLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<Ticking>> objects;  // allocated one by one, as components are
  for (int i = 0; i < kComponents; ++i) objects.push_back(std::make_unique<CountingTick>());
  for (auto _ : state)
    for (auto& o : objects) o->Tick();
  benchmark::DoNotOptimize(CountingTick::count);
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_BareVirtualLoop);

// --- an idle scene: components that override no step, against no components ---

class Idle : public hm::Component {};

void BM_IdleSceneFrame(benchmark::State& state) {
  hm::Engine engine;
  for (int i = 0; i < state.range(0); ++i) engine.CreateObject("o").Add<Idle>();
  engine.Frame();
  for (auto _ : state) engine.Frame();
}
BENCHMARK(BM_IdleSceneFrame)->Arg(0)->Arg(kComponents);

// --- starting a sequence while k - 1 others wait on the same component ---

class Starter : public hm::Component {
 public:
  hm::Sequence Wait() { co_await hm::WaitSeconds{1e9}; }
  hm::Sequence Done() { co_return; }
};

void BM_SequenceStart(benchmark::State& state) {
  hm::Engine engine;
  auto& s = engine.CreateObject("o").Add<Starter>();
  for (int i = 1; i < state.range(0); ++i) s.StartSequence(s.Wait());
  // Each start finishes at once, so the next one frees its frame: the count stays k.
  for (auto _ : state) s.StartSequence(s.Done());
}
BENCHMARK(BM_SequenceStart)->Arg(1)->Arg(kComponents);

}  // namespace
