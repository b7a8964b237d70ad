// The engine's hot path, each measured beside what it should cost: every-frame
// dispatch against a bare loop of virtual calls, an idle scene against an empty one,
// and the k-th sequence start on a component against the first.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Engine.h"

namespace {

constexpr int kComponents = 10'000;

// --- dispatch: the engine's every-frame pass against a bare virtual loop, both
// doing the same work (each object bumps a counter of its own) ---

class Counting : public hm::Component {
 public:
  std::int64_t count = 0;

 protected:
  void OnFrame() override { ++count; }
};

void BM_EveryFrameDispatch(benchmark::State& state) {
  hm::Engine engine;
  std::vector<Counting*> made;
  for (int i = 0; i < kComponents; ++i) made.push_back(&engine.CreateObject("o").Add<Counting>());
  engine.Frame();
  for (auto _ : state) engine.Frame();
  std::int64_t total = 0;
  for (Counting* c : made) total += c->count;
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_EveryFrameDispatch);

struct Ticking {
  virtual ~Ticking() = default;
  virtual void Tick() = 0;
};
struct CountingTick : Ticking {
  std::int64_t count = 0;
  void Tick() override { ++count; }
};
struct OtherTick : Ticking {
  std::int64_t count = 0;
  void Tick() override { count += 2; }
};

// Out of line, and able to make two kinds, so the loop below cannot know what it calls.
[[gnu::noinline]] std::unique_ptr<Ticking> MakeTicking(bool other) {
  if (other) return std::make_unique<OtherTick>();
  return std::make_unique<CountingTick>();
}

void BM_BareVirtualLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<Ticking>> objects;  // allocated one by one, as components are
  bool other = false;
  benchmark::DoNotOptimize(other);
  for (int i = 0; i < kComponents; ++i) objects.push_back(MakeTicking(other));
  for (auto _ : state) {
    benchmark::DoNotOptimize(objects.data());
    for (auto& o : objects) o->Tick();
    benchmark::ClobberMemory();
  }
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
  // Each start ends at once, so the next one frees its frame: the count stays k.
  for (auto _ : state) s.StartSequence(s.Done());
}
BENCHMARK(BM_SequenceStart)->Arg(1)->Arg(kComponents);

}  // namespace
