/*
 * Turns each answered request into a count by route and status and a latency histogram by route,
 * then writes both as text together with the gauges and the sign-in counter. Answered takes its
 * key from Route, which maps a method and path to one of a fixed set of labels, so the maps cannot
 * grow with what clients send. One mutex guards both maps; the other figures are atomics, updated
 * without it.
 */
#include "Metrics.h"

#include <algorithm>
#include <sstream>
#include <string_view>

namespace hollowmere {

std::string Metrics::Route(const std::string& method, const std::string& path) {
  static const char* const kRoutes[] = {"/v1/config", "/v1/players", "/v1/services/players", "/v1/services/tokens",
                                        "/v1/services/scores", "/v1/services/leaderboards"};
  for (const char* route : kRoutes)
    if (path == route) return route;
  // A board's page and a player's neighbours, whatever the board: one route each.
  constexpr std::string_view kBoard = "/v1/services/leaderboards/", kAround = "/around";
  // A longer path is required, so an empty board name does not match. Other methods on these paths
  // fall through to "other".
  if ((method == "GET" || method == "HEAD") && path.size() > kBoard.size() && path.compare(0, kBoard.size(), kBoard) == 0) {
    const std::string_view rest = std::string_view(path).substr(kBoard.size());
    if (rest.find('/') == std::string_view::npos) return "/v1/services/leaderboards/{name}";
    // For "weekly/around", cutting the 7 characters of "/around" leaves "weekly", which has no
    // slash and matches; "a/b/around" leaves "a/b" and does not.
    if (rest.size() > kAround.size() && rest.substr(rest.size() - kAround.size()) == kAround &&
        rest.substr(0, rest.size() - kAround.size()).find('/') == std::string_view::npos)
      return "/v1/services/leaderboards/{name}/around";
  }
  if (method == "-") return "unread";  // refused before its request line was read
  return method == "GET" || method == "HEAD" ? "file" : "other";
}

void Metrics::Answered(const std::string& method, const std::string& path, int status, double seconds) {
  const std::string route = Route(method, path);
  std::lock_guard hold(lock_);
  ++requests_[{route, status}];
  Histogram& h = latency_[route];
  // The first bound not less than the time, so bounds are inclusive: 0.003 and 0.005 both land in
  // the 0.005 bucket. A 12 s request is past the last bound and shows only in count and sum.
  const auto bucket = std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds);
  if (bucket != kBuckets.end()) ++h.buckets[static_cast<std::size_t>(bucket - kBuckets.begin())];
  ++h.count;
  h.sum += seconds;
}

std::string Metrics::Text(int databaseConnections) const {
  std::ostringstream out;
  std::lock_guard hold(lock_);
  out << "# HELP hm_requests_total Requests answered, by route and status.\n# TYPE hm_requests_total counter\n";
  // Labels go out unescaped, which holds while Route returns only fixed strings without quotes or
  // backslashes.
  for (const auto& [key, n] : requests_)
    out << "hm_requests_total{route=\"" << key.first << "\",status=\"" << key.second << "\"} " << n << "\n";
  out << "# HELP hm_request_seconds Time from a request's headers to its answer, by route.\n"
         "# TYPE hm_request_seconds histogram\n";
  for (const auto& [route, h] : latency_) {
    // Prometheus buckets are cumulative: stored 2, 1, 0 are written as 2, 3, 3.
    std::uint64_t below = 0;
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      below += h.buckets[i];
      out << "hm_request_seconds_bucket{route=\"" << route << "\",le=\"" << kBuckets[i] << "\"} " << below << "\n";
    }
    out << "hm_request_seconds_bucket{route=\"" << route << "\",le=\"+Inf\"} " << h.count << "\n";
    out << "hm_request_seconds_sum{route=\"" << route << "\"} " << h.sum << "\n";
    out << "hm_request_seconds_count{route=\"" << route << "\"} " << h.count << "\n";
  }
  out << "# HELP hm_database_connections The leaderboard database's pool: operations it serves at once.\n"
         "# TYPE hm_database_connections gauge\nhm_database_connections "
      << databaseConnections << "\n";
  out << "# HELP hm_database_operations Leaderboard operations under way or waiting for the pool.\n"
         "# TYPE hm_database_operations gauge\nhm_database_operations "
      << databaseBusy_.load() << "\n";
  out << "# HELP hm_sign_ins_limited_total Sign-ins refused by the per-address limit (429).\n"
         "# TYPE hm_sign_ins_limited_total counter\nhm_sign_ins_limited_total "
      << limited_.load() << "\n";
  return out.str();
}

}  // namespace hollowmere
