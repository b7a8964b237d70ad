// The leaderboard storage's reads and writes at 10,000, 100,000 and 1,000,000
// players, on SQLite and on PostgreSQL: a player's rank, the top 10, and a
// submission that raises a best. Two spreads of scores: "checkpoints" (31 values,
// so nearly every player ties with many) and "spread" (distinct 62-bit values).
// A rank that read every row would grow 100-fold from the first size to the last.
//
// PostgreSQL runs need HM_BENCH_POSTGRES, a postgresql:// URL of a database this
// program may create databases from (tools/bench-storage starts a throwaway
// cluster and sets it); without it only SQLite runs. --sizes=10000,100000 narrows
// the sizes (the whole run fills 1,000,000 players four times: minutes).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "RankTree.h"
#include "Storage.h"

namespace {

using namespace hollowmere;

enum Backend { kSqlite, kPostgres };
enum Spread { kCheckpoints, kSpread };

// The maintenance URL with another database name.
std::string WithDatabase(const std::string& url, const std::string& name) {
  const auto query = url.find('?');
  const auto slash = url.rfind('/', query);
  return url.substr(0, slash + 1) + name + (query == std::string::npos ? "" : url.substr(query));
}

bool PgRun(PGconn* c, const std::string& sql, std::string& error) {
  PGresult* r = PQexec(c, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  if (!ok) error = PQresultErrorMessage(r);
  PQclear(r);
  return ok;
}

// One filled storage, kept for every benchmark of its size, backend and spread.
struct Filled {
  std::filesystem::path folder;
  std::string database;  // PostgreSQL's, dropped at the end
  std::unique_ptr<Storage> store;
  std::string error;
  ~Filled() {
    store.reset();
    if (!database.empty()) {
      PGconn* c = PQconnectdb(getenv("HM_BENCH_POSTGRES"));
      std::string ignored;
      PgRun(c, "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)", ignored);
      PQfinish(c);
    }
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};

std::string ScoreSql(Backend b, Spread s) {
  if (b == kSqlite) return s == kCheckpoints ? "(random() & 1023) % 31" : "(random() & 4611686018427387903)";
  return s == kCheckpoints ? "floor(random() * 31)::bigint" : "floor(random() * 4611686018427387904)::bigint";
}

// Players 1..n, each with a score on "BestScore" reached in player order.
void Fill(Filled& f, Backend b, Spread s, std::int64_t n) {
  const std::string count = std::to_string(n);
  if (b == kSqlite) {
    std::string pattern = (std::filesystem::temp_directory_path() / "hm-storage-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      f.error = "no temporary folder";
      return;
    }
    f.folder = pattern;
    const std::string file = (f.folder / "leaderboard.db").string();
    OpenStorage(file);  // made and migrated, then filled in one transaction
    sqlite3* c = nullptr;
    sqlite3_open(file.c_str(), &c);
    const std::string gen = "WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < " + count + ") ";
    const std::string sql = "BEGIN;" + gen + "INSERT INTO players (id, token_hash) SELECT i, 'bench-' || i FROM g;" + gen +
                            "INSERT INTO scores SELECT 'BestScore', i, " + ScoreSql(b, s) +
                            ", i FROM g;"
                            "UPDATE arrivals SET next = " +
                            count + " + 1; COMMIT; ANALYZE;";
    char* error = nullptr;
    if (sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) f.error = error ? error : "fill failed";
    sqlite3_free(error);
    sqlite3_close(c);
    if (f.error.empty()) f.store = OpenStorage(file);
    return;
  }
  const char* url = getenv("HM_BENCH_POSTGRES");
  f.database = "hm_bench_" + std::to_string(getpid()) + "_" + count + (s == kCheckpoints ? "_c" : "_s");
  PGconn* admin = PQconnectdb(url);
  PQsetNoticeProcessor(admin, [](void*, const char*) {}, nullptr);
  PGconn* c = nullptr;
  if (!PgRun(admin, "DROP DATABASE IF EXISTS " + f.database, f.error) ||
      !PgRun(admin, "CREATE DATABASE " + f.database, f.error)) {
    PQfinish(admin);
    return;
  }
  PQfinish(admin);
  const std::string where = WithDatabase(url, f.database);
  OpenStorage(where);
  // Filled with the triggers off (a bulk load), then counted in one pass, as a
  // migration counts rows it finds.
  c = PQconnectdb(where.c_str());
  const std::string gen = "generate_series(1, " + count + ") AS i";
  PgRun(c,
        "SET session_replication_role = replica;"
        "INSERT INTO players (id, token_hash) SELECT i, 'bench-' || i FROM " + gen + ";"
        "SELECT setval('players_id_seq', " + count + ");"
        "INSERT INTO scores SELECT 'BestScore', i, " + ScoreSql(b, s) + ", i FROM " + gen + ";"
        "SELECT setval('arrivals', " + count + " + 1);"
        "DELETE FROM rank_counts;" + ranktree::RebuildCounts() + ";"
        "SET session_replication_role = DEFAULT",
        f.error) &&
      PgRun(c, "VACUUM ANALYZE", f.error);
  PQfinish(c);
  if (f.error.empty()) f.store = OpenStorage(where);
}

Filled& Store(Backend b, Spread s, std::int64_t n) {
  static std::map<std::tuple<Backend, Spread, std::int64_t>, std::unique_ptr<Filled>> filled;
  auto& f = filled[{b, s, n}];
  if (!f) {
    f = std::make_unique<Filled>();
    try {
      Fill(*f, b, s, n);
    } catch (const std::exception& e) {
      f->error = e.what();
    }
  }
  return *f;
}

Storage* Ready(benchmark::State& state) {
  const auto b = static_cast<Backend>(state.range(0));
  if (b == kPostgres && !getenv("HM_BENCH_POSTGRES")) {
    state.SkipWithError("HM_BENCH_POSTGRES is not set (tools/bench-storage sets it)");
    return nullptr;
  }
  Filled& f = Store(b, static_cast<Spread>(state.range(1)), state.range(2));
  if (!f.error.empty()) state.SkipWithError(f.error.c_str());
  return f.store.get();
}

void BM_Rank(benchmark::State& state) {
  Storage* store = Ready(state);
  if (!store) return;
  std::mt19937_64 random(1);
  for (auto _ : state) {
    const auto v = store->View("BestScore", 1 + static_cast<std::int64_t>(random() % state.range(2)), 0);
    benchmark::DoNotOptimize(v.you);
  }
}

void BM_Top10(benchmark::State& state) {
  Storage* store = Ready(state);
  if (!store) return;
  for (auto _ : state) benchmark::DoNotOptimize(store->View("BestScore", std::nullopt, 10).top);
}

// A best raised: the key moves from one path of the counts to another.
void BM_Submit(benchmark::State& state) {
  Storage* store = Ready(state);
  if (!store) return;
  std::mt19937_64 random(2);
  for (auto _ : state) {
    const auto player = 1 + static_cast<std::int64_t>(random() % state.range(2));
    benchmark::DoNotOptimize(store->Submit("BestScore", player, static_cast<std::int64_t>(random() % 64)));
  }
}

std::vector<std::int64_t> Sizes() {
  std::vector<std::int64_t> sizes = {10000, 100000, 1000000};
  if (const char* only = getenv("HM_BENCH_SIZES")) {
    sizes.clear();
    std::stringstream list(only);
    for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoll(item));
  }
  return sizes;
}

void Register() {
  for (auto* bench : {benchmark::RegisterBenchmark("BM_Rank", BM_Rank), benchmark::RegisterBenchmark("BM_Top10", BM_Top10),
                      benchmark::RegisterBenchmark("BM_Submit", BM_Submit)}) {
    bench->ArgNames({"postgres", "spread", "players"})->Unit(benchmark::kMicrosecond)->UseRealTime();
    for (std::int64_t n : Sizes())
      for (int b : {kSqlite, kPostgres})
        for (int s : {kCheckpoints, kSpread}) bench->Args({b, s, n});
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --sizes=A,B picks the sizes (as HM_BENCH_SIZES does).
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--sizes=", 8) == 0) setenv("HM_BENCH_SIZES", argv[i] + 8, 1);
    else rest.push_back(argv[i]);
  }
  int count = static_cast<int>(rest.size());
  Register();
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
