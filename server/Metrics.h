// What `hollowmere serve` counts for its operators, read as Prometheus-style text on its
// own port (never the public one): requests by route and status, their latency as a
// histogram by route, the leaderboard database's operations under way against its pool,
// and the sign-ins refused by the per-address limit. Routes are the server's own (a served
// file is "file"), never a client's path, so what is counted stays small.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace hollowmere {

class Metrics {
 public:
  // The upper bounds of the latency buckets, in seconds.
  static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,   0.25,   0.5,   1,    2.5,   10};

  void Answered(const std::string& method, const std::string& path, int status, double seconds);
  void SignInLimited() { ++limited_; }
  // An operation waiting on the database starts, and ends.
  void DatabaseBusy(int delta) { databaseBusy_ += delta; }

  // Every figure, as text a Prometheus server scrapes; `databaseConnections` is the pool's
  // size (0: no leaderboard service).
  std::string Text(int databaseConnections) const;

  // The route a request counts under.
  static std::string Route(const std::string& method, const std::string& path);

 private:
  struct Histogram {
    std::array<std::uint64_t, kBuckets.size()> buckets{};  // each bucket alone; summed when written
    std::uint64_t count = 0;
    double sum = 0;
  };
  mutable std::mutex lock_;
  std::map<std::pair<std::string, int>, std::uint64_t> requests_;
  std::map<std::string, Histogram> latency_;
  std::atomic<std::uint64_t> limited_{0};
  std::atomic<int> databaseBusy_{0};
};

}  // namespace hollowmere
