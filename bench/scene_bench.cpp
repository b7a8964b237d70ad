// Cost of the shipped main menu: reading and validating its scene file, and a full
// load (build, then every creation and enable step).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "GameComponents.h"
#include "core/Engine.h"
#include "scene/SceneFile.h"

namespace {

const std::filesystem::path kContent = HM_BENCH_CONTENT;

void BM_ReadMenuScene(benchmark::State& state) {
  const auto& registry = hollowmere::AllComponents();
  for (auto _ : state) {
    std::vector<hm::SceneError> errors;
    hm::SceneFile scene = hm::SceneFile::Read(kContent / "scenes/main_menu.json", registry, errors);
    benchmark::DoNotOptimize(scene.Valid());
  }
}
BENCHMARK(BM_ReadMenuScene);

void BM_LoadMenuScene(benchmark::State& state) {
  std::vector<hm::SceneError> errors;
  auto list = hm::MakeBuildList(kContent, hollowmere::AllComponents(), errors);
  hm::Engine engine;
  engine.SetBuildList(std::move(list));
  for (auto _ : state) {
    engine.LoadScene(0);
    engine.Frame();
  }
}
BENCHMARK(BM_LoadMenuScene);

}  // namespace
