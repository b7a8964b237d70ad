// What a launch of `hollowmere run` does in its own process before the first script line, in a
// fresh folder each time: the build list read, both stores made, the kits installed, the menu
// read, built and run for one frame, then everything torn down and the folder removed. The
// process start (loading the program and its libraries) is not in it: time the whole command
// for that (docs/stores.md, "Cold start").
#include <benchmark/benchmark.h>

#include <stdlib.h>  // mkdtemp

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "AllComponents.h"
#include "core/Engine.h"
#include "runtime/Runtime.h"
#include "scene/BuildList.h"

namespace {

void BM_StartInAFreshFolder(benchmark::State& state) {
  const bool durable = state.range(0) != 0;
  const std::filesystem::path content = HM_BENCH_CONTENT;
  std::size_t errors = 0;
  for (auto _ : state) {
    std::string folder = (std::filesystem::temp_directory_path() / "hm-start-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
      state.SkipWithError("cannot make a folder");
      break;
    }
    {
      std::vector<hm::SceneError> listErrors;
      auto list = hm::MakeBuildList(content, hollowmere::AllComponents(), listErrors);
      hm::RuntimeOptions options;
      options.dataFolder = folder;
      options.stores.durable = durable;
      std::unique_ptr<hm::Engine> engine = hm::MakeEngine(options);
      engine->SetBuildList(std::move(list));
      engine->LoadScene(0);
      engine->Frame();
      errors += listErrors.size() + engine->GetLog().ErrorCount();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  state.SetLabel(durable ? "durable" : "thrown away");
  if (errors != 0) state.SkipWithError("the start logged errors");
}
BENCHMARK(BM_StartInAFreshFolder)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
