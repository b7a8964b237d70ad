// Cost of one committed write and one read on a file save store, and of making both stores in
// a fresh folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Log.h"
#include "store/SaveStore.h"

namespace {

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hm-store-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void BM_SaveStoreWriteInt(benchmark::State& state) {
  BenchFolder folder;
  hm::Log log;
  auto store = hm::OpenSaveStore(folder.path(), log);
  std::int32_t i = 0;
  for (auto _ : state) store->WriteInt("coins", ++i);
  if (log.ErrorCount() != 0) state.SkipWithError("store logged errors");
}
BENCHMARK(BM_SaveStoreWriteInt);

void BM_SaveStoreReadInt(benchmark::State& state) {
  BenchFolder folder;
  hm::Log log;
  auto store = hm::OpenSaveStore(folder.path(), log);
  std::vector<std::string> keys;
  for (int k = 0; k < 1000; ++k) {
    keys.push_back("key" + std::to_string(k));
    store->WriteInt(keys.back(), k);
  }
  std::size_t k = 0;
  std::int64_t sum = 0;
  for (auto _ : state) {
    sum += store->ReadInt(keys[k], 0);
    k = (k + 1) % keys.size();
  }
  benchmark::DoNotOptimize(sum);
  if (log.ErrorCount() != 0) state.SkipWithError("store logged errors");
}
BENCHMARK(BM_SaveStoreReadInt);

// Making both stores in a fresh data folder, as a first launch does: durable (a --data folder)
// against thrown away (the temporary folder of a run without --data), side by side.
void BM_OpenStoresInAFreshFolder(benchmark::State& state) {
  hm::StoreOptions options;
  options.durable = state.range(0) != 0;
  hm::Log log;
  for (auto _ : state) {
    BenchFolder folder;
    {
      auto save = hm::OpenSaveStore(folder.path(), log, options);
      auto prefs = hm::OpenPreferencesStore(folder.path(), log, options);
      benchmark::DoNotOptimize(save->Has("Coins"));
      benchmark::DoNotOptimize(prefs->Has("PASSED"));
    }
  }
  state.SetLabel(options.durable ? "durable" : "thrown away");
  if (log.ErrorCount() != 0) state.SkipWithError("store logged errors");
}
BENCHMARK(BM_OpenStoresInAFreshFolder)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
