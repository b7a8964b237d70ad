// What a hostile server's answers cost to read: a JSON object of as many members as fit in an
// answer, and the PNG icons of 57 bytes whose chunk claims a gibibyte (the fuzz seeds).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Text.h"
#include "json/JsonRecords.h"
#include "kits/remote/OnlineRemoteConfig.h"
#include "web/ImageCodec.h"

namespace {

const std::filesystem::path kSeeds = HM_BENCH_FUZZ_CORPUS;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) std::abort();
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One object of N members: the time per member stays the same as N grows.
void BM_ReadManyMembers(benchmark::State& state) {
  std::string text = "{";
  for (std::int64_t i = 0; i < state.range(0); ++i) text += "\"k" + std::to_string(i) + "\":0,";
  text.back() = '}';
  for (auto _ : state) {
    auto value = hm::json::Parse(text);
    if (!value) std::abort();
    benchmark::DoNotOptimize(value->size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadManyMembers)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The configuration answer of 95,000 members and two switches, as the client reads it.
void BM_ReadHostileConfigAnswer(benchmark::State& state) {
  const std::string body = ReadAll(kSeeds / "config_answer/many-members.json");
  for (auto _ : state) {
    auto settings = hm::OnlineRemoteConfig::ParseAnswer(body);
    if (!settings) std::abort();
    benchmark::DoNotOptimize(settings->size());
  }
}
BENCHMARK(BM_ReadHostileConfigAnswer)->Unit(benchmark::kMillisecond);

// Each of the six huge-chunk PNGs refused, once per iteration.
void BM_RefuseHugeChunkPngs(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> icons;
  for (const char* type : {"iTXt", "pCAL", "sCAL", "sPLT", "tEXt", "zTXt"}) {
    const std::string bytes = ReadAll(kSeeds / "icon_png" / (std::string("huge-") + type + "-chunk.png"));
    icons.emplace_back(bytes.begin(), bytes.end());
  }
  for (auto _ : state)
    for (const auto& icon : icons) {
      const hm::Result<hm::Picture> d = hm::DecodeImage(icon);
      if (d) std::abort();
      benchmark::DoNotOptimize(d.Why().size());
    }
}
BENCHMARK(BM_RefuseHugeChunkPngs)->Unit(benchmark::kMicrosecond);

}  // namespace

// A suggestion for a scene's or script's name of N bytes against a hundred names of about
// the registry's length: the time grows with N, not with N times the names' lengths.
void BM_SuggestForALongName(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("MyComponentName" + std::to_string(i));
  names.push_back(std::string(static_cast<std::size_t>(state.range(0)) + 1, 'q'));
  const std::string wrong(static_cast<std::size_t>(state.range(0)), 'q');
  for (auto _ : state) benchmark::DoNotOptimize(hm::ClosestName(wrong, names));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SuggestForALongName)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
