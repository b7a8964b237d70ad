// `hollowmere serve DIR`: a local server for the remote configuration, the
// catalogue's files and the leaderboard service, on one port. Runs until stopped (a signal, or the given time). Run once by
// hollowmere-serve; tests run it on a thread of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "HttpServer.h"

namespace hollowmere {

struct ServeOptions {
  std::filesystem::path folder;
  std::string host = "127.0.0.1";
  int port = 8470;  // 0: a free port, printed
  std::optional<std::filesystem::path> certificate, key;  // both: https
  // The leaderboard service's database; DIR/leaderboard.db when unset. The service is
  // hosted only when DIR holds leaderboards.json.
  std::optional<std::filesystem::path> scores;
  // A postgresql:// URL: the scores are kept there instead, shared with every
  // server given the same database.
  std::optional<std::string> database;
  double databaseSeconds = 5;  // what a request may wait on that database in all
  // How long a leaderboard token may be used before it is renewed.
  double tokenDays = 30;
  // The leaderboard service's time (seconds since 1970, UTC); empty: the system's clock.
  std::function<std::int64_t()> clock;
  // Where /health and /metrics are answered, for the operators alone: never on the
  // public port. None: not at all; 0: a free port, printed.
  std::optional<int> metricsPort;
  std::string metricsHost = "127.0.0.1";
  double stopAfterSeconds = 0;  // > 0: stops by itself after this long
  HttpLimits limits;            // what a request may be, and how long it may take
  // The leaderboard service's sign-ins, per client address: so many a minute after a
  // first `signInBurst` (429 with Retry-After past it); 0: no limit.
  double signInsPerMinute = 60;
  double signInBurst = 120;
  int threads = 0;              // io threads; 0: the cores, from 2 to 4
  // For tests: set to stop; told the port once listening.
  std::atomic<bool>* stop = nullptr;
  std::function<void(int port)> listening;
  bool handleSignals = true;  // SIGINT and SIGTERM stop it (the command line)
};

// The configuration answer for one request: DIR/config.json read afresh, "{base}"
// in its texts replaced with `base`. An error text, empty when fine.
std::string ConfigAnswer(const std::filesystem::path& folder, const std::string& base, std::string& body);

int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace hollowmere
