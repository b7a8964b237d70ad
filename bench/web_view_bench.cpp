// The web view's cost per frame on the shipped level, measured in one run: a quiet frame
// (nothing changed: nothing sent, no allocation), frames where N labels changed (the cost
// per changed property), the same quiet frame in a scene grown by plain objects, a frame
// where the character runs with four enemies on screen, with and without the view, and frames
// where it shoots arrows.
// Allocations are counted by this binary's operator new.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AllComponents.h"
#include "Session.h"
#include "ViewProtocol.h"
#include "ViewState.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "kits/controller/CharacterAttack.h"
#include "kits/controller/ItemManager.h"
#include "kits/controller/PlayerController.h"
#include "Script.h"
#include "media/TextLabel.h"
#include "runtime/Runtime.h"
#include "scene/BuildList.h"
#include "scene/ObjectCopy.h"

namespace {
thread_local std::size_t gAllocations = 0;
}  // namespace

// Paired with the deletes below; the compiler cannot see that malloc is what new gives here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace hollowmere;

// The shipped level with the character chosen and five seconds played, so what falls has landed.
struct Level {
  std::unique_ptr<hm::Engine> engine = hm::MakeEngine({});
  std::unique_ptr<Session> session;
  Level() {
    hm::InstallObjectCopier(*engine, AllComponents());
    std::vector<hm::SceneError> errors;
    engine->SetBuildList(hm::MakeBuildList(HM_BENCH_CONTENT, AllComponents(), errors));
    engine->LoadScene(1);
    engine->RunSeconds(5);
    session = std::make_unique<Session>(*engine, AllComponents());
  }
};

struct View {
  ViewState state;
  ViewWriter writer;
  ViewChanges changes;
  explicit View(Level& level) : state(*level.engine, AllComponents()) { Send(); }
  std::size_t Send() {
    state.Update(changes, [] { return std::string("status"); });
    return writer.Frame(state, changes, 0, false).size();
  }
};

void WebViewQuietFrame(benchmark::State& state) {
  Level level;
  for (int i = 0; i < state.range(0); ++i) level.engine->CreateObject("filler " + std::to_string(i));
  View view(level);
  view.Send();  // the table holds what it sends from now on
  std::size_t bytes = 0;
  const std::size_t before = gAllocations;
  for (auto _ : state) bytes += view.Send();
  state.counters["objects"] = static_cast<double>(view.state.Objects().size());
  state.counters["bytes_sent"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(gAllocations - before), benchmark::Counter::kAvgIterations);
}
// 0: the level as shipped; then the level with that many more objects in it.
BENCHMARK(WebViewQuietFrame)->Arg(0)->Arg(1000)->Arg(10000);

void WebViewChangedLabels(benchmark::State& state) {
  Level level;
  std::vector<hm::TextLabel*> labels;
  level.engine->ForEachObject([&](hm::SceneObject& o) {
    if (auto* l = o.Get<hm::TextLabel>()) labels.push_back(l);
  });
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(state.range(0)), labels.size());
  View view(level);
  const std::string texts[2] = {"x12", "x13"};
  std::size_t bytes = 0, round = 0;
  const std::size_t before = gAllocations;
  for (auto _ : state) {
    ++round;
    for (std::size_t i = 0; i < n; ++i) labels[i]->text = texts[round & 1];
    bytes += view.Send();
  }
  state.counters["changed"] = static_cast<double>(n);
  state.counters["bytes_sent"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  // The label assignments of the loop itself are counted too (a short text fits in place: none).
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(gAllocations - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(WebViewChangedLabels)->Arg(1)->Arg(4)->Arg(16);

// A frame of the level where the character runs forward, the camera follows and four enemies
// are on screen: the engine's frame, and with the view, the frame and what it sends.
void RunningFrame(benchmark::State& state, bool withView) {
  Level level;
  int enemies = 0;
  for (const char* id : {"enemy1", "enemy2", "wave1a", "wave1b"})
    if (hm::SceneObject* o = level.engine->FindById(id)) {
      o->Show();
      ++enemies;
    }
  std::unique_ptr<View> view = withView ? std::make_unique<View>(level) : nullptr;
  // The stick as a page holds it (the `stick` line), back and forth every 60 frames so that
  // the run stays on the level's ground however long it is measured.
  const auto forth = ParseLine("stick 0 1", 1).Value(), back = ParseLine("stick 0 -1", 1).Value();
  std::size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    if (frames++ % 60 == 0) static_cast<void>(level.session->Execute((frames / 60) % 2 ? *back : *forth));
    level.engine->Frame();
    if (view) bytes += view->Send();
  }
  state.counters["enemies"] = enemies;
  if (view)
    state.counters["bytes_sent"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
// A frame of the level where the character shoots arrows, one as soon as the bow has
// reloaded: each arrow comes, flies and goes as an object of its own. `scene_bytes` is what
// the scene whole would take, as each arrow cost before it was told alone.
void WebViewArrowsInFlight(benchmark::State& state) {
  Level level;
  hm::PlayerController* steered = hm::PlayerController::Playing(*level.engine);
  if (!steered || !steered->Object().Get<hm::ItemManager>()->Equip("Bow")) {
    state.SkipWithError("no character with a bow");
    return;
  }
  auto* attack = steered->Object().Get<hm::CharacterAttack>();
  View view(level);
  std::size_t bytes = 0, shots = 0;
  for (auto _ : state) {
    if (attack->IsReady() && attack->Attack()) ++shots;
    level.engine->Frame();
    bytes += view.Send();
  }
  state.counters["arrows_shot"] = static_cast<double>(shots);
  state.counters["bytes_sent"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.counters["scene_bytes"] = static_cast<double>(view.writer.Scene(view.state).size());
}
BENCHMARK(WebViewArrowsInFlight);

void WebViewRunningFrame(benchmark::State& state) { RunningFrame(state, true); }
void LevelRunningFrameWithoutView(benchmark::State& state) { RunningFrame(state, false); }
BENCHMARK(WebViewRunningFrame);
BENCHMARK(LevelRunningFrameWithoutView);

}  // namespace
