// Frames while catalogue icons are cached: each icon's decoding, encoding and file work runs
// on the worker, so a frame costs what it costs without icons, however long an icon takes.
// Counters: the longest frame (ms), the frames run, and the process's peak resident size (MiB)
// so far (run this benchmark alone for a figure of its own).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MoreGames/Scripts/IconCache.h"
#include "core/Engine.h"
#include "media/Controls.h"
#include "runtime/Runtime.h"
#include "web/DataFolder.h"
#include "web/WebClient.h"
#include "web/Worker.h"

namespace {

// A grey noise icon of `side` pixels a side, about as compressible as a photograph's.
std::string NoiseIcon(int side) {
  hm::Picture p{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4)};
  std::mt19937 random(7);
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    const auto grey = static_cast<std::uint8_t>(96 + (random() & 1));
    p.rgba[i] = p.rgba[i + 1] = p.rgba[i + 2] = grey;
    p.rgba[i + 3] = 255;
  }
  const hm::Result<std::vector<std::uint8_t>> png = hm::EncodePng(p);
  if (!png) std::abort();
  return std::string(png.Value().begin(), png.Value().end());
}

class Loader : public hm::Component {
 public:
  std::vector<hm::Sprite> shown;  // as the entries hold them
  hm::Sequence Cache(std::string bytes, std::int32_t index) {
    hollowmere::icons::IconWork icon(*this, hm::WebClient::Of(GetEngine()), "bench://icon", std::move(bytes), index,
                                     ".jpg");
    co_await hm::WaitWork{icon.Job()};
    if (!icon.Cached(*this)) co_return;
    if (std::optional<hm::Sprite> sprite = icon.Sprite(*this)) shown.push_back(std::move(*sprite));
  }
  // One icon after another, as a catalogue loads them.
  hm::Sequence All(const std::string& bytes, int count) {
    for (int i = 0; i < count; ++i) {
      hm::SequenceHandle one = StartSequence(Cache(bytes, i));
      co_await hm::WaitFor{one};
    }
  }
};

void BM_FramesWhileIconsAreCached(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string icon = NoiseIcon(2896);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("hm-icon-bench-" + std::to_string(getpid()));
  double longest = 0, frames = 0;
  for (auto _ : state) {
    std::filesystem::create_directories(dir);
    hm::RuntimeOptions options;
    options.dataFolder = dir;
    options.stores.durable = false;
    auto engine = hm::MakeEngine(options);
    hm::Worker::Of(*engine).SetFramesToWait(0);  // a player's pace
    Loader& loader = engine->CreateObject("loader").Add<Loader>();
    const hm::SequenceHandle all = loader.StartSequence(loader.All(icon, count));
    while (!all.Finished()) {
      const auto start = std::chrono::steady_clock::now();
      engine->Frame();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      longest = std::max(longest, ms);
      ++frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(16));  // the rest of a 60 Hz frame
    }
    if (static_cast<int>(loader.shown.size()) != count) std::abort();
    engine.reset();
    std::filesystem::remove_all(dir);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["longest_frame_ms"] = longest;
  state.counters["frames"] = frames;
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["icon_bytes"] = static_cast<double>(icon.size());
}
BENCHMARK(BM_FramesWhileIconsAreCached)->Arg(40)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
