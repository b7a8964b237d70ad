// Cost of the shipped main menu: reading and validating its scene file, and a full
// load (build, then every creation and enable step).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "AllComponents.h"
#include "core/Engine.h"
#include "core/TextFile.h"
#include "runtime/Runtime.h"
#include "scene/BuildList.h"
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

std::string MenuText() {
  hm::Result<std::string> text = hm::ReadTextFile(kContent / "scenes/main_menu.json");
  if (!text) std::abort();
  return std::move(text).Value();
}

// The two sides of one ratio: reading and validating the menu's text (no disk) against
// a plain parse of the same text. The first should stay within twice the second.
void BM_ValidateMenuText(benchmark::State& state) {
  const auto& registry = hollowmere::AllComponents();
  const std::string text = MenuText();
  for (auto _ : state) {
    std::vector<hm::SceneError> errors;
    hm::SceneFile scene = hm::SceneFile::FromText(text, "main_menu.json", registry, errors);
    benchmark::DoNotOptimize(scene.Valid());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateMenuText);

void BM_ParseMenuTextPlain(benchmark::State& state) {
  const std::string text = MenuText();
  for (auto _ : state) {
    nlohmann::json value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMenuTextPlain);

void BM_LoadMenuScene(benchmark::State& state) {
  std::vector<hm::SceneError> errors;
  auto list = hm::MakeBuildList(kContent, hollowmere::AllComponents(), errors);
  // The menu's components find their kits installed, as in a real run.
  std::unique_ptr<hm::Engine> engine = hm::MakeEngine({});
  engine->SetBuildList(std::move(list));
  for (auto _ : state) {
    engine->LoadScene(0);
    engine->Frame();
  }
}
BENCHMARK(BM_LoadMenuScene);

}  // namespace
