// Submissions per second on one PostgreSQL database, one server against several, in
// one run: first scores (every request a player's first on the board) and rises of
// existing players' bests. A throwaway cluster, then for each case a fresh database,
// the servers on 127.0.0.1 and C keep-alive clients spread over them, each sending as
// fast as it is answered for S seconds. The players are made beforehand on the
// database itself, so that sign-ins cost nothing here. While the clients run, the
// database's sessions are sampled every 10 ms for what they wait on (pg_stat_activity),
// and its WAL writes and flushes are counted (pg_stat_wal). All removed at the end.
// Exit code 1 when a submission was answered other than 200.
//
//   hm_submit_bench [--seconds 5] [--clients 64] [--servers 4] [--fsync] [--serve PROGRAM]
//
// --fsync runs the cluster with fsync on (the throwaway default is off), so that the
// WAL's flushes wait for the disk as a real database's do. --serve times another build
// of hollowmere-serve beside this one (its figures on the same cluster, in turn).
#include <signal.h>
#include <unistd.h>

#include <httplib.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ServiceProcesses.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int Run(const std::string& command) {
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}

double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

struct Cluster {
  std::string dir = "/tmp/hm-pg-submit-" + std::to_string(getpid());
  bool up = false;
  bool Start() { return up = Run(HM_SOURCE_DIR "/tools/pg-cluster start " + dir) == 0; }
  ~Cluster() {
    if (up) Run(HM_SOURCE_DIR "/tools/pg-cluster stop " + dir);
  }
  std::string Url(const std::string& db) const { return "postgresql:///" + db + "?host=" + dir + "&user=hollowmere"; }
};

// One statement; its first value, or the error.
std::string Sql(const std::string& url, const std::string& sql, bool& ok) {
  PGconn* c = PQconnectdb(url.c_str());
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  PGresult* r = PQexec(c, sql.c_str());
  ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  std::string out = !ok ? PQresultErrorMessage(r) : PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
  PQclear(r);
  PQfinish(c);
  return out;
}

// The token of made player i: 64 hex digits.
std::string Token(std::int64_t i) {
  char t[65];
  std::snprintf(t, sizeof t, "%064llx", static_cast<unsigned long long>(i));
  return t;
}

struct Figures {
  double perSecond = 0, p50 = 0, p99 = 0;
  std::size_t failed = 0;
  std::map<std::string, std::size_t> waits;  // wait event -> samples
  std::size_t samples = 0;
  long long walSyncs = 0, walWrites = 0;
};

enum class Kind { First, Rising };

Figures Measure(const std::string& program, Cluster& cluster, const fs::path& served, int servers, int clients,
                double seconds, Kind kind, int round) {
  Figures f;
  bool ok = false;
  const std::string db = "hm_submit_" + std::to_string(round);
  Sql(cluster.Url("postgres"), "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)", ok);
  Sql(cluster.Url("postgres"), "CREATE DATABASE " + db, ok);
  const std::string url = cluster.Url(db);
  std::vector<std::unique_ptr<hmtest::ServeProcess>> running;
  for (int i = 0; i < servers; ++i) {
    running.push_back(std::make_unique<hmtest::ServeProcess>(program, served, std::vector<std::string>{"--db", url}));
    if (running.back()->Port() <= 0) {
      std::fprintf(stderr, "hm_submit_bench: a server did not start:\n%s\n", running.back()->Output().c_str());
      std::exit(2);
    }
  }
  // Enough players for every first score the clients can send (this machine's clients
  // sent fewer than 12,000 a second), made on the database.
  const std::int64_t players =
      kind == Kind::First ? std::clamp(static_cast<std::int64_t>(seconds * 40000), std::int64_t{20000}, std::int64_t{2000000})
                          : clients;
  const std::string made = Sql(url,
                               "INSERT INTO players (id, token_hash) SELECT i, encode(sha256(convert_to(lpad(to_hex(i), 64, '0'), "
                               "'UTF8')), 'hex') FROM generate_series(1, " +
                                   std::to_string(players) + ") AS i;"
                                   "SELECT setval('players_id_seq', " + std::to_string(players) + ")",
                               ok);
  if (!ok) {
    std::fprintf(stderr, "hm_submit_bench: players not made: %s\n", made.c_str());
    std::exit(2);
  }
  Sql(url, "VACUUM ANALYZE", ok);
  Sql(url, "SELECT pg_stat_reset_shared('wal')", ok);

  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> nextPlayer{1};
  std::vector<std::vector<double>> ms(static_cast<std::size_t>(clients));
  std::vector<std::size_t> failed(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      httplib::Client http("127.0.0.1", running[static_cast<std::size_t>(c % servers)]->Port());
      http.set_keep_alive(true);
      http.set_tcp_nodelay(true);
      http.set_read_timeout(20);
      std::mt19937_64 random(static_cast<unsigned>(c));
      std::int64_t score = 0;
      while (!stop) {
        const std::int64_t player = kind == Kind::First ? nextPlayer++ : c + 1;
        if (player > players) break;
        // First scores spread as a game's are (all below 2^56, so every one shares the
        // upper levels of the counts); rises climb by a little each time.
        score = kind == Kind::First ? static_cast<std::int64_t>(random() % 1000000) : score + 1 + static_cast<std::int64_t>(random() % 5);
        const std::string body = "{\"leaderboard\": \"BestScore\", \"score\": " + std::to_string(score) + "}";
        const auto sent = Clock::now();
        auto r = http.Post("/v1/services/scores", {{"Authorization", "Bearer " + Token(player)}}, body, "application/json");
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (r && r->status == 200) ms[static_cast<std::size_t>(c)].push_back(took);
        else ++failed[static_cast<std::size_t>(c)];
      }
    });
  // What the database's sessions wait on, sampled.
  std::thread sampler([&] {
    PGconn* c = PQconnectdb(url.c_str());
    while (!stop) {
      PGresult* r = PQexec(c,
                           "SELECT COALESCE(wait_event_type || ':' || wait_event, 'running') FROM pg_stat_activity"
                           " WHERE datname = current_database() AND state = 'active' AND pid <> pg_backend_pid()");
      for (int i = 0; i < PQntuples(r); ++i) ++f.waits[PQgetvalue(r, i, 0)];
      f.samples += PQntuples(r) > 0 ? static_cast<std::size_t>(PQntuples(r)) : 0;
      PQclear(r);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    PQfinish(c);
  });
  const auto start = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stop = true;
  for (auto& t : threads) t.join();
  sampler.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (int c = 0; c < clients; ++c) {
    all.insert(all.end(), ms[static_cast<std::size_t>(c)].begin(), ms[static_cast<std::size_t>(c)].end());
    f.failed += failed[static_cast<std::size_t>(c)];
  }
  f.perSecond = static_cast<double>(all.size()) / elapsed;
  f.p50 = Percentile(all, 0.5);
  f.p99 = Percentile(all, 0.99);
  const std::string wal = Sql(url, "SELECT wal_sync || ' ' || wal_write FROM pg_stat_wal", ok);
  std::sscanf(wal.c_str(), "%lld %lld", &f.walSyncs, &f.walWrites);
  running.clear();
  Sql(cluster.Url("postgres"), "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)", ok);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  int clients = 64, servers = 4;
  bool fsync = false;
  std::vector<std::pair<std::string, std::string>> programs = {{"this build", HM_SERVE_PROGRAM}};
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    const bool hasValue = i + 1 < argc;
    if (k == "--seconds" && hasValue) seconds = std::atof(argv[++i]);
    else if (k == "--clients" && hasValue) clients = std::atoi(argv[++i]);
    else if (k == "--servers" && hasValue) servers = std::atoi(argv[++i]);
    else if (k == "--serve" && hasValue) programs.emplace_back(argv[i + 1], argv[i + 1]), ++i;
    else if (k == "--fsync") fsync = true;
    else {
      std::fprintf(stderr,
                   "usage: hm_submit_bench [--seconds S] [--clients C] [--servers N] [--fsync] [--serve PROGRAM]\n");
      return 2;
    }
  }
  seconds = std::clamp(seconds, 0.5, 120.0);
  clients = std::clamp(clients, 1, 256);
  servers = std::clamp(servers, 2, 8);
  signal(SIGPIPE, SIG_IGN);

  char pattern[] = "/tmp/hm-submit-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const fs::path folder = pattern;
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } remove{folder};
  fs::create_directories(folder / "served");
  std::ofstream(folder / "served" / "config.json") << "{}";
  std::ofstream(folder / "served" / "leaderboards.json") << R"({"leaderboards": ["BestScore"]})";
  Cluster cluster;
  if (!cluster.Start()) {
    std::fprintf(stderr, "hm_submit_bench: the PostgreSQL cluster did not start\n");
    return 2;
  }
  bool ok = false;
  if (fsync) {
    Sql(cluster.Url("postgres"), "ALTER SYSTEM SET fsync = on", ok);
    Sql(cluster.Url("postgres"), "ALTER SYSTEM SET full_page_writes = on", ok);
    Sql(cluster.Url("postgres"), "SELECT pg_reload_conf()", ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::printf("one PostgreSQL (fsync %s), %d keep-alive clients for %.1f s a case, spread over the servers\n",
              Sql(cluster.Url("postgres"), "SHOW fsync", ok).c_str(), clients, seconds);
  std::printf("%-22s %-12s %7s %10s %8s %8s %7s %10s %10s  %s\n", "server", "submissions", "servers", "per s",
              "p50 ms", "p99 ms", "failed", "wal syncs", "wal writes", "sessions waiting on (share of samples)");
  int round = 0;
  std::size_t failures = 0;
  for (const Kind kind : {Kind::First, Kind::Rising})
    for (const auto& [name, program] : programs) {
      double one = 0;
      for (const int n : {1, servers}) {
        const Figures f = Measure(program, cluster, folder / "served", n, clients, seconds, kind, round++);
        if (n == 1) one = f.perSecond;
        failures += f.failed + (f.perSecond > 0 ? 0 : 1);
        std::vector<std::pair<std::size_t, std::string>> top;
        for (const auto& [what, count] : f.waits) top.emplace_back(count, what);
        std::sort(top.rbegin(), top.rend());
        std::string waits;
        for (std::size_t i = 0; i < top.size() && i < 4; ++i)
          waits += top[i].second + " " + std::to_string(100 * top[i].first / std::max<std::size_t>(f.samples, 1)) + "% ";
        std::printf("%-22s %-12s %7d %10.0f %8.2f %8.2f %7zu %10lld %10lld  %s\n", name.substr(0, 22).c_str(),
                    kind == Kind::First ? "first" : "rises", n, f.perSecond, f.p50, f.p99, f.failed, f.walSyncs,
                    f.walWrites, waits.c_str());
        if (n != 1) std::printf("%-22s %-12s %d servers against 1: %.2fx\n", "", "", n, f.perSecond / std::max(one, 1.0));
      }
    }
  // Every submission answered 200, in every case, or the run failed.
  return failures == 0 ? 0 : 1;
}
