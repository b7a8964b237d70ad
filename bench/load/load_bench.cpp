// The many-server deployment under load and faults, all on 127.0.0.1 and stopping by
// itself: a throwaway PostgreSQL cluster, N servers on it, nginx with the shipped
// configuration in front, and C keep-alive clients (each its own player) submitting
// rising scores and reading the leaderboards for S seconds. A third of the way in,
// one server is killed (SIGKILL) for good; at half-way the database is stopped at
// once, as by a crash, and started again a few seconds later. It prints each
// phase's throughput and latencies, then checks that every submission answered 2xx
// is at or below its player's best at the end, that while the database was down the
// servers answered 503 saying so, and that they answered 2xx again once it was back.
// Exit code 0 when all held, 1 when not, 2 when the set-up failed.
//
//   hm_load_bench [--seconds 30] [--clients 64] [--servers 4] [--down 3]
#include <signal.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ServiceProcesses.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Set by the SIGINT and SIGTERM handlers and polled by the client threads and the timeline, so an
// interrupted run still winds down through the destructors.
std::atomic<bool> interrupted{false};

// The last enumerator is the number of phases and sizes the arrays below. The enum is unscoped, so
// a phase can be stored in an atomic int and used as an index.
enum Phase { kSteady, kOneServerDown, kDatabaseDown, kDatabaseBack, kPhases };
const char* kPhaseNames[kPhases] = {"all servers up", "one server killed", "database down", "database back"};

// One request as its client saw it. The phase is the one in force when the request was sent, and
// status 0 means that no answer came.
struct Sample {
  Phase phase;
  double ms;
  int status;
};

// What one client thread gathers. The thread alone writes its element while it runs, and main
// reads it after joining, so no lock is needed.
struct Client {
  std::string token;
  std::vector<Sample> samples;
  std::int64_t acknowledged = -1;  // the highest score answered 2xx
  std::int64_t answeredBest = -1;  // the highest best an answer named
  std::string down503;            // a 503's body while the database was down
  std::map<int, std::string> refusals;  // an answer's body for each status other than 2xx
};

int Run(const std::string& command) {
  // A command ended by a signal, or one that could not be launched, has no exit code and counts as
  // 1.
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}

// Sorts the caller's vector in place and takes the nearest element without interpolating. With 200
// values and p = 0.99 the index is 198; the min keeps p = 1 inside the vector.
double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The throwaway cluster, removed whatever happens.
struct Cluster {
  std::string dir = "/tmp/hm-pg-load-" + std::to_string(getpid());
  bool up = false;
  // Stores whether the command succeeded and returns it, so the destructor stops the cluster only
  // after a successful start.
  bool Start() { return up = Run(HM_SOURCE_DIR "/tools/pg-cluster start " + dir) == 0; }
  ~Cluster() {
    if (up) Run(HM_SOURCE_DIR "/tools/pg-cluster stop " + dir);
  }
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30, downSeconds = 3;
  int clients = 64, serverCount = 4;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--seconds") seconds = std::atof(argv[i + 1]);
    else if (k == "--clients") clients = std::atoi(argv[i + 1]);
    else if (k == "--servers") serverCount = std::atoi(argv[i + 1]);
    else if (k == "--down") downSeconds = std::atof(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: hm_load_bench [--seconds S] [--clients C] [--servers N] [--down S]\n");
      return 2;
    }
  }
  seconds = std::clamp(seconds, 3.0, 240.0);  // the servers stop by themselves after 300 s
  clients = std::clamp(clients, 1, 512);
  // At least two, because the first server is killed for good and the others must carry the rest
  // of the run.
  serverCount = std::clamp(serverCount, 2, 16);
  // Depends on seconds being clamped already: its minimum of 3 gives an upper bound of 0.75, above
  // the lower bound of 0.5. A 30 s run allows at most 7.5 s of waiting, from 15 s to 22.5 s, which
  // leaves time to see the recovery.
  downSeconds = std::clamp(downSeconds, 0.5, seconds / 4);
  signal(SIGINT, [](int) { interrupted = true; });
  signal(SIGTERM, [](int) { interrupted = true; });
  // Writing to a connection the other side has closed then returns an error instead of ending the
  // whole process.
  signal(SIGPIPE, SIG_IGN);

  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/hm-load-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const fs::path folder = pattern;
  // Declared before the cluster, the servers and nginx, so it is destroyed after them and the
  // folder outlives its users. The error_code overload keeps a failed removal from throwing in a
  // destructor.
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } remove{folder};
  fs::create_directories(folder / "served");
  fs::create_directories(folder / "front");
  std::ofstream(folder / "served" / "config.json") << "{}";
  // The board's name must match the one the clients submit to.
  std::ofstream(folder / "served" / "leaderboards.json") << R"({"leaderboards": ["BestScore"]})";

  Cluster cluster;
  if (!cluster.Start()) {
    std::fprintf(stderr, "hm_load_bench: the PostgreSQL cluster did not start\n");
    return 2;
  }
  // A host that is a directory makes libpq connect through the Unix socket in it, not over TCP.
  const std::string url = "postgresql:///postgres?host=" + cluster.dir + "&user=hollowmere";
  std::vector<std::unique_ptr<hmtest::ServeProcess>> servers;
  std::vector<int> ports;
  for (int i = 0; i < serverCount; ++i) {
    servers.push_back(std::make_unique<hmtest::ServeProcess>(HM_SERVE_PROGRAM, folder / "served",
                                                             std::vector<std::string>{"--db", url, "--trust-proxy", "127.0.0.1"}));
    if (servers.back()->Port() <= 0) {
      std::fprintf(stderr, "hm_load_bench: a server did not start:\n%s\n", servers.back()->Output().c_str());
      return 2;
    }
    ports.push_back(servers.back()->Port());
  }
  std::ifstream shipped(HM_SOURCE_DIR "/deploy/nginx.conf");
  const std::string config((std::istreambuf_iterator<char>(shipped)), {});
  hmtest::NginxFront front(config, ports, folder / "front");
  if (front.Port() <= 0) {
    std::fprintf(stderr, "hm_load_bench: nginx did not start:\n%s\n", front.Log().c_str());
    return 2;
  }
  std::printf("%d servers on one PostgreSQL behind nginx at 127.0.0.1:%d; %d keep-alive clients for %.0f s\n",
              serverCount, front.Port(), clients, seconds);

  std::atomic<int> phase{kSteady};
  std::atomic<bool> stop{false};
  // Sized before the threads start and not resized afterwards, because each thread holds a
  // reference to its element.
  std::vector<Client> state(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      Client& me = state[static_cast<std::size_t>(c)];
      httplib::Client http("127.0.0.1", front.Port());
      http.set_keep_alive(true);
      // Without this, Nagle's algorithm could hold back small writes and distort the measured
      // latencies.
      http.set_tcp_nodelay(true);
      http.set_connection_timeout(5);
      http.set_read_timeout(20);
      // Seeded with the client's index, so a client draws the same sequence of numbers in every
      // run.
      std::mt19937 random(static_cast<unsigned>(c));
      std::int64_t next = 0;
      while (!stop && !interrupted) {
        const bool signingIn = me.token.empty();
        const bool reading = !signingIn && random() % 4 == 0;
        // From next to next + 4. The base moves on only after a 2xx: with next at 10 and a draw of
        // 3, score 13 is sent, and once accepted the following one is at least 14. After a refusal
        // the draw repeats from the same base.
        const std::int64_t score = next + static_cast<std::int64_t>(random() % 5);
        httplib::Headers headers;
        if (!signingIn) headers.emplace("Authorization", "Bearer " + me.token);
        // Read before sending, so a request that straddles a change of phase counts in the phase
        // it started in.
        const Phase at = static_cast<Phase>(phase.load());
        const auto sent = Clock::now();
        auto r = signingIn ? http.Post("/v1/services/players", "{}", "application/json")
                 : reading ? http.Get("/v1/services/leaderboards", headers)
                           : http.Post("/v1/services/scores", headers,
                                       json{{"leaderboard", "BestScore"}, {"score", score}}.dump(), "application/json");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        const int status = r ? r->status : 0;
        me.samples.push_back({at, ms, status});
        if (status == 503 && at == kDatabaseDown && me.down503.empty()) me.down503 = r->body;
        // Keeps the first example of each status. Failures sent during the downtime are expected
        // and left out.
        if (status / 100 != 2 && at != kDatabaseDown && !me.refusals.count(status))
          me.refusals[status] = std::string(kPhaseNames[at]) + ": " + (r ? r->body.substr(0, 200) : "no answer");
        if (status / 100 != 2) {
          // Pauses only when no answer came, so that a refused connection does not become a busy
          // loop. An answered error is retried at once.
          if (status == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
          continue;
        }
        // Parsing without exceptions: a malformed body gives a discarded value, which is not an
        // object, so the defaults below apply. A sign-in without a token leaves it empty and the
        // client signs in again.
        const json body = json::parse(r->body, nullptr, false);
        if (signingIn) {
          me.token = body.is_object() ? body.value("token", "") : "";
        } else if (!reading) {
          me.acknowledged = std::max(me.acknowledged, score);
          me.answeredBest = std::max(me.answeredBest, body.is_object() ? body.value("best", std::int64_t{-1}) : -1);
          next = score + 1;
        }
      }
    });

  // Times count from the common start, so a slow step does not push back the later ones. An
  // interrupt makes each remaining wait return at once.
  auto waitUntil = [&](double at) {
    while (!interrupted && std::chrono::duration<double>(Clock::now() - start).count() < at)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  waitUntil(seconds / 3);
  servers[0]->Kill();
  phase = kOneServerDown;
  std::printf("%.1f s: server at port %d killed (SIGKILL)\n", seconds / 3, ports[0]);
  waitUntil(seconds / 2);
  // Set before the stop command runs, so refusals during the shutdown itself count as downtime.
  // The next phase begins only after the start command has returned.
  phase = kDatabaseDown;
  const bool wentDown = Run(HM_SOURCE_DIR "/tools/pg-cluster down " + cluster.dir) == 0;
  std::printf("%.1f s: database stopped at once%s\n", seconds / 2, wentDown ? "" : " (FAILED)");
  waitUntil(seconds / 2 + downSeconds);
  const bool cameBack = Run(HM_SOURCE_DIR "/tools/pg-cluster up " + cluster.dir) == 0;
  phase = kDatabaseBack;
  // Measured rather than computed, because starting the database takes time beyond downSeconds.
  const double backAt = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%.1f s: database started again%s\n", backAt, cameBack ? "" : " (FAILED)");
  waitUntil(seconds);
  stop = true;
  // Each client finishes the request it has in flight, so the elapsed time is taken after the
  // joins.
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  // Each phase's figures.
  double phaseSeconds[kPhases] = {seconds / 3, seconds / 2 - seconds / 3, backAt - seconds / 2, elapsed - backAt};
  std::printf("%-20s %9s %9s %8s %8s %8s %8s\n", "phase", "requests", "per s", "2xx", "503", "p50 ms", "p99 ms");
  std::size_t total = 0, totalOk = 0;
  std::vector<double> all;
  for (int p = 0; p < kPhases; ++p) {
    std::vector<double> ms;
    std::size_t ok = 0, unavailable = 0;
    for (const Client& c : state)
      for (const Sample& s : c.samples)
        if (s.phase == p) {
          ms.push_back(s.ms);
          ok += s.status / 100 == 2;
          unavailable += s.status == 503;
          if (s.status / 100 == 2) all.push_back(s.ms);
        }
    total += ms.size();
    totalOk += ok;
    std::printf("%-20s %9zu %9.0f %8zu %8zu %8.2f %8.2f\n", kPhaseNames[p], ms.size(),
                static_cast<double>(ms.size()) / std::max(phaseSeconds[p], 0.001), ok, unavailable,
                Percentile(ms, 0.5), Percentile(ms, 0.99));
  }
  std::printf("%-20s %9zu %9.0f %8zu %8s %8.2f %8.2f (2xx only)\n", "whole run", total,
              static_cast<double>(total) / elapsed, totalOk, "", Percentile(all, 0.5), Percentile(all, 0.99));

  std::map<int, std::string> refusals;
  // insert keeps an existing key, so the first client with a given status supplies its example.
  for (const Client& c : state) refusals.insert(c.refusals.begin(), c.refusals.end());
  for (const auto& [status, example] : refusals)
    std::printf("status %d outside the database's downtime, e.g. %s\n", status, example.c_str());

  // The database's own account of what it refused (its log of this run).
  {
    std::ifstream log(cluster.dir + "/server.log");
    std::map<std::string, int> errors;
    // The key starts at the error marker and is cut to 120 characters, so lines that differ only
    // in what precedes it are counted together.
    for (std::string line; std::getline(log, line);)
      if (const auto at = line.find("ERROR:"); at != std::string::npos) ++errors[line.substr(at, 120)];
    for (const auto& [error, count] : errors) std::printf("database log: %d x %s\n", count, error.c_str());
  }

  // What must hold.
  int failures = 0;
  std::string downBody;
  std::size_t okAfterBack = 0, lost = 0, checked = 0;
  for (const Client& c : state) {
    if (downBody.empty()) downBody = c.down503;
    for (const Sample& s : c.samples) okAfterBack += s.phase == kDatabaseBack && s.status / 100 == 2;
    // A client that never signed in or had no score accepted has nothing that could be lost.
    if (c.token.empty() || c.acknowledged < 0) continue;
    httplib::Client http("127.0.0.1", front.Port());
    http.set_read_timeout(20);
    auto r = http.Get("/v1/services/leaderboards", {{"Authorization", "Bearer " + c.token}});
    const json body = r ? json::parse(r->body, nullptr, false) : json();
    // Stays at -1 when no usable answer comes. Since acknowledged is at least 0 here, such a
    // player counts as lost.
    std::int64_t best = -1;
    if (body.is_object() && body.contains("leaderboards") && body["leaderboards"][0]["you"].is_object())
      best = body["leaderboards"][0]["you"]["best"].get<std::int64_t>();
    ++checked;
    // The stored best must reach both the highest accepted score and the highest best the servers
    // reported. With 40 accepted and 42 reported, a final best of 41 counts as lost.
    if (best < c.acknowledged || best < c.answeredBest) ++lost;
  }
  std::printf("players checked at the end: %zu; with an answered score above their best: %zu\n", checked, lost);
  // Having checked nobody is a failure too, or a run in which no score was accepted would pass.
  if (lost != 0 || checked == 0) ++failures;
  std::printf("a 503 while the database was down: %s\n", downBody.empty() ? "(none seen)" : downBody.c_str());
  if (downBody.find("database is unavailable") == std::string::npos) ++failures;
  std::printf("2xx answers once the database was back: %zu\n", okAfterBack);
  if (okAfterBack == 0) ++failures;
  // An interrupted run, or one whose database did not stop and start as ordered, did not test what
  // it claims and so cannot pass.
  if (!wentDown || !cameBack || interrupted) ++failures;
  std::printf("%s\n", failures == 0 ? "all held" : "FAILED");
  return failures == 0 ? 0 : 1;
}
