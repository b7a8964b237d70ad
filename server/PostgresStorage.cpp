#include "PostgresStorage.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <chrono>
#include <climits>
#include <deque>
#include <iterator>
#include <memory>
#include <thread>

#include "RankTree.h"

namespace hollowmere {

using Clock = std::chrono::steady_clock;

namespace {

constexpr Oid kInt8 = 20, kText = 25, kTextArray = 1009;
// The advisory lock servers migrate under: any value no other program on the
// database takes.
constexpr const char* kMigrationLock = "SELECT pg_advisory_lock(7526451013467223)";
constexpr const char* kMigrationUnlock = "SELECT pg_advisory_unlock(7526451013467223)";
// Opening the database and bringing its schema up to date (a count of every row at a
// million players) may take this long; a call afterwards has its own deadline.
constexpr auto kOpenTime = std::chrono::minutes(10);
// The database ends a statement itself too, 5 s after the call's deadline. A generic plan: each statement's plan is made once per connection, not per call (planning
// the rank costs more than running it). No scan of a whole table where an index would
// do: a plan made while the counts were still few (a new database) would otherwise read
// every count for every level once they are many; the whole-table work (a migration, a
// fold) turns scans on for its own transaction. And no compiling of a plan's expressions
// (which the scans' cost set off would set off): each statement reads a few rows.
std::string SessionSettings(std::chrono::milliseconds deadline) {
  // The database's own limit, for a statement its caller gave up on and could not cancel.
  const std::string ms = std::to_string((deadline + std::chrono::seconds(5)).count());
  return "SET statement_timeout = " + ms + "; SET lock_timeout = " + ms +
         "; SET plan_cache_mode = force_generic_plan; SET enable_seqscan = off; SET jit = off";
}
constexpr const char* kWholeTables = "SET LOCAL enable_seqscan = on";
// Cancels sent at once, at most: past them a cancel is dropped (its connection is closed
// anyway, and the database's own statement_timeout ends the statement).
constexpr std::size_t kCancelsQueued = 64;

// The moved key's counts, in one statement sorted by key, so two submissions lock
// the rows they share in the same order and never wait for each other in a circle.
const std::string kCount =
    "CREATE FUNCTION scores_count() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN"
    " IF TG_OP = 'UPDATE' THEN"
    "  INSERT INTO rank_counts AS c (leaderboard, level, hi, lo, n)"
    "   SELECT NEW.leaderboard, d.level, d.hi, d.lo, SUM(d.n) FROM ("
    "     SELECT v.level, " + ranktree::PrefixHi("NEW") + ", " + ranktree::PrefixLo("NEW") + ", 1 FROM rank_levels v"
    "     UNION ALL SELECT v.level, " + ranktree::PrefixHi("OLD") + ", " + ranktree::PrefixLo("OLD") + ", -1"
    "     FROM rank_levels v) AS d (level, hi, lo, n)"
    "   GROUP BY d.level, d.hi, d.lo HAVING SUM(d.n) <> 0 ORDER BY d.level, d.hi, d.lo"
    "   ON CONFLICT (leaderboard, level, hi, lo) DO UPDATE SET n = c.n + excluded.n;"
    "  DELETE FROM rank_counts c USING rank_levels v WHERE c.leaderboard = OLD.leaderboard AND c.level = v.level"
    "   AND c.hi = " + ranktree::PrefixHi("OLD") + " AND c.lo = " + ranktree::PrefixLo("OLD") + " AND c.n = 0;"
    " ELSE"
    "  INSERT INTO rank_counts AS c (leaderboard, level, hi, lo, n)"
    "   SELECT NEW.leaderboard, v.level, " + ranktree::PrefixHi("NEW") + ", " + ranktree::PrefixLo("NEW") + ", 1"
    "   FROM rank_levels v ORDER BY v.level"
    "   ON CONFLICT (leaderboard, level, hi, lo) DO UPDATE SET n = c.n + 1;"
    " END IF;"
    " RETURN NULL;"
    " END $body$;"
    "CREATE TRIGGER scores_counted AFTER INSERT OR UPDATE OF score, reached ON scores"
    " FOR EACH ROW EXECUTE FUNCTION scores_count();";

// From version 3 on, a change of a best adds its keys' changes to rank_pending, an
// append-only table that no two submissions share a row of, instead of to the counts
// themselves: every first score would otherwise raise the same few rows of the upper
// levels and hold their locks until its commit, one submission after the other on every
// server. A rank adds the pending rows in its ranges to the counts, so it is exact at
// every moment; a fold (FoldCounts) moves them into rank_counts now and then, in one
// transaction, so a reader sees them on one side or the other, never both or neither.
const std::string kCountPending =
    "CREATE OR REPLACE FUNCTION scores_count() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN"
    " IF TG_OP = 'UPDATE' THEN"
    "  INSERT INTO rank_pending (leaderboard, level, hi, lo, n)"
    "   SELECT NEW.leaderboard, d.level, d.hi, d.lo, SUM(d.n) FROM ("
    "     SELECT v.level, " + ranktree::PrefixHi("NEW") + ", " + ranktree::PrefixLo("NEW") + ", 1 FROM rank_levels v"
    "     UNION ALL SELECT v.level, " + ranktree::PrefixHi("OLD") + ", " + ranktree::PrefixLo("OLD") + ", -1"
    "     FROM rank_levels v) AS d (level, hi, lo, n)"
    "   GROUP BY d.level, d.hi, d.lo HAVING SUM(d.n) <> 0;"
    " ELSE"
    "  INSERT INTO rank_pending (leaderboard, level, hi, lo, n)"
    "   SELECT NEW.leaderboard, v.level, " + ranktree::PrefixHi("NEW") + ", " + ranktree::PrefixLo("NEW") + ", 1"
    "   FROM rank_levels v;"
    " END IF;"
    " RETURN NULL;"
    " END $body$;";

// The advisory lock a fold holds (one at a time, whichever server), and a reset waits for.
constexpr const char* kFoldLock = "SELECT pg_try_advisory_xact_lock(7526451013467224)";
constexpr const char* kFoldWait = "SELECT pg_advisory_xact_lock(7526451013467224)";
// The pending rows every committed transaction left, summed and added to the counts in
// key order (two folds never run at once, but a removal may touch the same rows); the
// counts left at 0 go after, found by their partial index.
constexpr const char* kFold =
    "WITH moved AS (DELETE FROM rank_pending RETURNING leaderboard, level, hi, lo, n)"
    " INSERT INTO rank_counts AS c (leaderboard, level, hi, lo, n)"
    " SELECT leaderboard, level, hi, lo, SUM(n) FROM moved GROUP BY 1, 2, 3, 4 HAVING SUM(n) <> 0 ORDER BY 1, 2, 3, 4"
    " ON CONFLICT (leaderboard, level, hi, lo) DO UPDATE SET n = c.n + excluded.n";
constexpr const char* kDropEmpty = "DELETE FROM rank_counts WHERE n = 0";
constexpr const char* kVacuumPending = "VACUUM (SKIP_LOCKED, TRUNCATE false) rank_pending";

// Each step brings the schema from the version before it to its own; the same
// versions as the SQLite file's.
const std::string kMigrations[kSchemaVersion] = {
    "CREATE TABLE players (id BIGSERIAL PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE);"
    "CREATE TABLE scores ("
    " leaderboard TEXT NOT NULL,"
    " player BIGINT NOT NULL REFERENCES players(id),"
    " score BIGINT NOT NULL,"
    " reached BIGINT NOT NULL,"
    " PRIMARY KEY (leaderboard, player));"
    "CREATE INDEX scores_by_rank ON scores (leaderboard, score DESC, reached);",

    "CREATE SEQUENCE arrivals;"
    "SELECT setval('arrivals', COALESCE(MAX(reached), 0) + 1, false) FROM scores;"
    "CREATE TABLE rank_levels (level INTEGER PRIMARY KEY, part INTEGER NOT NULL, shift INTEGER NOT NULL);" +
        std::string(ranktree::kLevels) +
        ";"
        "CREATE TABLE rank_counts ("
        " leaderboard TEXT NOT NULL, level INTEGER NOT NULL, hi BIGINT NOT NULL, lo BIGINT NOT NULL,"
        " n BIGINT NOT NULL, PRIMARY KEY (leaderboard, level, hi, lo));" +
        ranktree::RebuildCounts() + ";" + kCount,

    "CREATE TABLE rank_pending ("
    " leaderboard TEXT NOT NULL, level INTEGER NOT NULL, hi BIGINT NOT NULL, lo BIGINT NOT NULL, n BIGINT NOT NULL);"
    "CREATE INDEX rank_pending_by_key ON rank_pending (leaderboard, level, hi, lo);"
    "CREATE INDEX rank_counts_empty ON rank_counts (leaderboard) WHERE n = 0;" +
        kCountPending,

    "ALTER TABLE players ADD COLUMN token_expires BIGINT;"
    "ALTER TABLE players ADD COLUMN previous_hash TEXT;"
    "CREATE UNIQUE INDEX players_by_previous ON players (previous_hash);",
};

// One statement, no read first: the conflict's row lock makes the second of two
// submissions at once compare against the first's result. The boards ($1, an array)
// are taken in the order given, the same in every submission, so two submissions
// lock the counts they share board by board in one order.
constexpr const char* kSubmit =
    "INSERT INTO scores (leaderboard, player, score, reached)"
    " SELECT b.name, $2, $3, nextval('arrivals') FROM unnest($1::text[]) WITH ORDINALITY AS b (name, n) ORDER BY b.n"
    " ON CONFLICT (leaderboard, player) DO UPDATE SET score = excluded.score, reached = excluded.reached"
    " WHERE excluded.score > scores.score";
constexpr const char* kAddPlayer = "INSERT INTO players (token_hash, token_expires) VALUES ($1, $2) RETURNING id";

const std::string kStanding = ranktree::StandingSql(true);
const std::string kRankOf = ranktree::RankOfSql(true);

// Removing a player: its keys leave the counts as pending deltas of -1 (rows of its own,
// as a submission's), then its scores and itself go. No trigger counts a deleted row.
const std::string kUncountPlayer =
    "INSERT INTO rank_pending (leaderboard, level, hi, lo, n) SELECT s.leaderboard, v.level, " + ranktree::PrefixHi("s") +
    ", " + ranktree::PrefixLo("s") + ", -1 FROM scores s CROSS JOIN rank_levels v WHERE s.player = $1";

// The statements of every call, prepared on each connection once it is open.
struct Prepared {
  const char* name;
  // Exec recognises a prepared statement by this pointer, not by its text, so callers must pass
  // the very same constant; an equal string elsewhere would be sent unprepared.
  const char* sql;
  std::vector<Oid> types;
};
const Prepared kPrepared[] = {
    {"add_player", kAddPlayer, {kText, kInt8}},
    {"player_of", ranktree::kPlayerOf, {kText}},
    {"holder_of", ranktree::kHolderOf, {kText}},
    {"renew", ranktree::kRenew, {kText, kText, kInt8}},
    {"submit", kSubmit, {kTextArray, kInt8, kInt8}},
    {"standing", kStanding.c_str(), {kText, kInt8}},
    {"top", ranktree::kTop, {kText, kInt8}},
    {"rank_of", kRankOf.c_str(), {kText, kInt8, kInt8}},
    {"first", ranktree::kFirst, {kText, kInt8}},
    {"after", ranktree::kAfter, {kText, kInt8, kInt8, kInt8}},
    {"before", ranktree::kBefore, {kText, kInt8, kInt8, kInt8}},
};

struct Param {
  std::string value;
  Oid type;
  bool null = false;
};
Param Int(std::int64_t v) { return {std::to_string(v), kInt8}; }
Param Int(std::optional<std::int64_t> v) { return v ? Int(*v) : Param{{}, kInt8, true}; }
Param Text(const std::string& v) { return {v, kText}; }
// Board names are letters, digits, '_', '-', '.' and spaces: quoted, none needs escaping.
Param Texts(const std::vector<std::string>& v) {
  std::string array = "{";
  for (const std::string& t : v) array += (array.size() > 1 ? ",\"" : "\"") + t + "\"";
  return {array + "}", kTextArray};
}

struct ResultFree {
  // Runs on every way out of a scope, including when Number throws halfway through reading rows.
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// A failed statement; `retry` when running the call again may succeed at once.
struct Failure : StorageUnavailable {
  Failure(const std::string& why, bool again) : StorageUnavailable(why), retry(again) {}
  // Set for a lost connection, a serialization failure or a deadlock. Run reads it to decide
  // whether to repeat the work.
  bool retry;
};

// Names the database by its name, host and port alone, leaving the URL's user and password out:
// dbname game, host db and port 5433 give "PostgreSQL database game on db:5433".
std::string Describe(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    PQfreemem(error);
    return "a PostgreSQL database";
  }
  std::string db, host, port;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    // Options the URL does not set have a null value, which must not reach std::string.
    if (!o->val) continue;
    const std::string k = o->keyword;
    if (k == "dbname") db = o->val;
    else if (k == "host") host = o->val;
    else if (k == "port") port = o->val;
  }
  PQconninfoFree(options);
  std::string text = "PostgreSQL database " + (db.empty() ? std::string("(default)") : db);
  if (!host.empty()) text += " on " + host + (port.empty() ? "" : ":" + port);
  return text;
}

std::int64_t Number(PGresult* r, int row, int column) {
  const char* text = PQgetvalue(r, row, column);
  std::int64_t v = 0;
  const char* end = text + PQgetlength(r, row, column);
  // A SQL NULL arrives as an empty text and ends here too, as does a number past 64 bits. This is
  // not a Failure, so Run does not repeat the call.
  if (std::from_chars(text, end, v).ec != std::errc()) throw StorageUnavailable("database: not a number in an answer");
  return v;
}

// Waits until the connection's socket is ready for `events`; false at the deadline.
bool Await(pg_conn* c, short events, Clock::time_point deadline) {
  const int fd = PQsocket(c);
  if (fd < 0) return true;  // libpq says what is wrong when next asked
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (n > 0 || (n < 0 && errno != EINTR)) return true;
  }
}

// A connection, opened without blocking past the deadline; none with `why` set when it
// cannot be.
pg_conn* Connect(const std::string& url, Clock::time_point deadline, std::string& why) {
  // The URL's own settings win over these defaults.
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"5", "hollowmere-serve", url.c_str(), nullptr};
  pg_conn* c = PQconnectStartParams(keywords, values, 1);
  if (!c) {
    why = "out of memory";
    return nullptr;
  }
  PostgresPollingStatusType state = PQstatus(c) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
    if (!Await(c, state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
      why = "the database did not answer within the call's deadline";
      PQfinish(c);
      return nullptr;
    }
    state = PQconnectPoll(c);
  }
  if (state == PGRES_POLLING_FAILED || PQsetnonblocking(c, 1) != 0) {
    why = PQerrorMessage(c);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    PQfinish(c);
    return nullptr;
  }
  // Notices (a table there already) are the database's chatter, not the server's.
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  return c;
}

// Asks the database to end a statement that ran past its call's deadline. A cancel opens a
// connection of its own and waits for the database to take it, which a stopped database
// never does: so cancels are sent from one thread of their own, never from a caller's,
// and a few at most wait there.
void Cancel(pg_conn* c) {
  struct Queue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<PGcancel*> waiting;
  };
  // Made once and kept for the process's life: its thread may be waiting on a stopped
  // database when the process ends.
  static Queue* const queue = [] {
    auto* q = new Queue;
    std::thread([q] {
      for (;;) {
        PGcancel* cancel = nullptr;
        {
          std::unique_lock hold(q->lock);
          q->ready.wait(hold, [&] { return !q->waiting.empty(); });
          cancel = q->waiting.front();
          q->waiting.pop_front();
        }
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
      }
    }).detach();
    return q;
  }();
  PGcancel* cancel = PQgetCancel(c);
  if (!cancel) return;
  {
    std::lock_guard hold(queue->lock);
    if (queue->waiting.size() < kCancelsQueued) {
      queue->waiting.push_back(cancel);
      cancel = nullptr;
    }
  }
  if (cancel) PQfreeCancel(cancel);
  queue->ready.notify_one();
}

}  // namespace

// One connection lent to one call, until the call's deadline. Every statement is sent
// without blocking and its answer awaited with poll, so a database that stops answering
// (stopped, its machine gone) holds the call until the deadline at most: then the
// statement is cancelled, the connection left to be closed, and the call fails.
class PostgresStorage::Session {
 public:
  Session(pg_conn* c, Clock::time_point deadline) : c_(c), deadline_(deadline) {}
  pg_conn* Connection() const { return c_; }

  Result Exec(const char* sql, const std::vector<Param>& params = {}) {
    std::vector<const char*> values;
    std::vector<Oid> types;
    for (const Param& p : params) {
      values.push_back(p.null ? nullptr : p.value.c_str());
      types.push_back(p.type);
    }
    const auto prepared = std::find_if(std::begin(kPrepared), std::end(kPrepared),
                                       [&](const Prepared& p) { return p.sql == sql; });
    const int n = static_cast<int>(params.size());
    return Await([&] {
      return prepared != std::end(kPrepared) ? PQsendQueryPrepared(c_, prepared->name, n, values.data(), nullptr, nullptr, 0)
             : params.empty()                ? PQsendQuery(c_, sql)
                              : PQsendQueryParams(c_, sql, n, types.data(), values.data(), nullptr, nullptr, 0);
    });
  }

  void Prepare(const Prepared& p) {
    Await([&] { return PQsendPrepare(c_, p.name, p.sql, static_cast<int>(p.types.size()), p.types.data()); });
  }

  // A transaction that is rolled back unless committed.
  void Transaction(const char* begin, const std::function<void()>& body) {
    Exec(begin);
    try {
      body();
      Exec("COMMIT");
    } catch (...) {
      RollBack();
      throw;
    }
  }

  // Ends a transaction that failed, when the connection can still say so; one that cannot
  // is closed on its return (it is not idle), which ends the transaction as well.
  void RollBack() {
    const PGTransactionStatusType t = PQtransactionStatus(c_);
    if (PQstatus(c_) != CONNECTION_OK || (t != PQTRANS_INTRANS && t != PQTRANS_INERROR)) return;
    try {
      Exec("ROLLBACK");
    } catch (const std::exception&) {
    }
  }

 private:
  // Sends what `send` sends, then takes every result of it: the last one when all went well.
  template <class Send>
  Result Await(const Send& send) {
    if (PQstatus(c_) != CONNECTION_OK || PQtransactionStatus(c_) == PQTRANS_ACTIVE)
      throw Failure("database: the connection was lost", true);
    if (!send()) throw Lost();
    for (int flushed; (flushed = PQflush(c_)) != 0;) {
      if (flushed < 0) throw Lost();
      if (!hollowmere::Await(c_, POLLIN | POLLOUT, deadline_)) throw TimedOut();
      if (!PQconsumeInput(c_)) throw Lost();
    }
    Result last, failed;
    for (;;) {
      while (PQisBusy(c_)) {
        if (!hollowmere::Await(c_, POLLIN, deadline_)) throw TimedOut();
        if (!PQconsumeInput(c_)) throw Lost();
      }
      Result r(PQgetResult(c_));
      if (!r) break;
      const ExecStatusType status = PQresultStatus(r.get());
      if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        last = std::move(r);
      } else if (!failed) {
        failed = std::move(r);
      }
    }
    if (!failed) return last;
    const char* state = PQresultErrorField(failed.get(), PG_DIAG_SQLSTATE);
    const std::string code = state ? state : "";
    const bool lost = PQstatus(c_) != CONNECTION_OK;
    std::string why = PQresultErrorMessage(failed.get());
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    // 40001 and 40P01: the database ended this transaction to let another finish.
    throw Failure("database: " + why, lost || code == "40001" || code == "40P01");
  }

  Failure Lost() const {
    std::string why = PQerrorMessage(c_);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return Failure("database: " + (why.empty() ? std::string("the connection was lost") : why),
                   PQstatus(c_) != CONNECTION_OK);
  }

  // The statement under way is cancelled; the connection, still busy with it, is closed
  // when the call returns it.
  Failure TimedOut() const {
    Cancel(c_);
    return Failure("database: no answer within the call's deadline", false);
  }

  pg_conn* c_;
  Clock::time_point deadline_;
};

bool IsPostgresUrl(std::string_view where) {
  // Searching backwards from position 0 can match at the start alone, so these are prefix tests.
  return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

PostgresStorage::PostgresStorage(const std::string& url, int connections, std::chrono::milliseconds callTime,
                                 std::chrono::milliseconds foldEvery)
    : url_(url),
      where_(Describe(url)),
      capacity_(connections < 1 ? 1 : connections),
      callTime_(callTime),
      foldEvery_(foldEvery) {
  const auto deadline = Clock::now() + kOpenTime;
  std::string why;
  pg_conn* c = Connect(url_, deadline, why);
  if (!c) throw std::runtime_error(where_ + ": cannot connect: " + why);
  ++open_;
  try {
    Session s(c, deadline);
    s.Exec(SessionSettings(callTime_).c_str());
    Migrate(s);
    Prepare(s);
  } catch (const std::exception& e) {
    PQfinish(c);
    throw std::runtime_error(where_ + ": " + e.what());
  }
  idle_.push_back(c);
  if (foldEvery_.count() > 0) folder_ = std::thread([this] { Folding(); });
}

PostgresStorage::~PostgresStorage() {
  if (folder_.joinable()) {
    {
      std::lock_guard lock(foldMutex_);
      stopping_ = true;
    }
    foldWake_.notify_all();
    folder_.join();
  }
  for (pg_conn* c : idle_) PQfinish(c);
}

// A fold every foldEvery_ while changes come in; one that fails (the database away) is
// tried again at the next turn, and the ranks are exact meanwhile.
void PostgresStorage::Folding() {
  std::unique_lock lock(foldMutex_);
  while (!foldWake_.wait_for(lock, foldEvery_, [&] { return stopping_; })) {
    if (!changed_.exchange(false)) continue;
    lock.unlock();
    try {
      FoldCounts();
    } catch (const std::exception&) {
      changed_ = true;
    }
    lock.lock();
  }
}

void PostgresStorage::FoldCounts() {
  Run([&](Session& s) {
    bool folded = false;
    s.Transaction("BEGIN", [&] {
      Result mine = s.Exec(kFoldLock);
      if (PQntuples(mine.get()) != 1 || PQgetvalue(mine.get(), 0, 0)[0] != 't') return;
      s.Exec(kWholeTables);
      s.Exec(kFold);
      s.Exec(kDropEmpty);
      folded = true;
    });
    // The moved rows are left dead in the table and its index, where every rank's range
    // would step over them until the database's own vacuum comes by (a minute or more):
    // they go at once.
    if (folded) s.Exec(kVacuumPending);
  });
}

void PostgresStorage::Migrate(Session& s) {
  s.Exec(kMigrationLock);
  try {
    s.Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    Result r = s.Exec("SELECT version FROM schema_version");
    const std::int64_t version = PQntuples(r.get()) > 0 ? Number(r.get(), 0, 0) : 0;
    if (version > kSchemaVersion)
      throw std::runtime_error("the database's schema is version " + std::to_string(version) +
                               ", newer than this server's " + std::to_string(kSchemaVersion));
    for (std::int64_t v = version; v < kSchemaVersion; ++v)
      s.Transaction("BEGIN", [&] {
        s.Exec(kWholeTables);
        s.Exec(kMigrations[v].c_str());
        s.Exec("DELETE FROM schema_version");
        s.Exec("INSERT INTO schema_version (version) VALUES ($1)", {Int(v + 1)});
      });
  } catch (...) {
    try {
      s.Exec(kMigrationUnlock);
    } catch (const std::exception&) {
      // The lock goes with the connection, closed by the caller.
    }
    throw;
  }
  s.Exec(kMigrationUnlock);
}

void PostgresStorage::Prepare(Session& s) {
  for (const Prepared& p : kPrepared) s.Prepare(p);
}

pg_conn* PostgresStorage::Acquire(Clock::time_point deadline) {
  pg_conn* c = nullptr;
  {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_until(lock, deadline, [&] { return !idle_.empty() || open_ < capacity_; }))
      throw StorageUnavailable("database: every connection is busy");
    if (!idle_.empty()) {
      c = idle_.back();
      idle_.pop_back();
    } else {
      ++open_;
    }
  }
  if (c && PQstatus(c) == CONNECTION_OK) return c;
  // A new connection, or one known dropped: connect afresh.
  if (c) PQfinish(c);
  std::string why;
  c = Connect(url_, deadline, why);
  try {
    if (!c) throw StorageUnavailable("database unavailable: " + why);
    Session s(c, deadline);
    s.Exec(SessionSettings(callTime_).c_str());
    Prepare(s);
  } catch (const std::exception&) {
    if (c) PQfinish(c);
    {
      std::lock_guard lock(mutex_);
      --open_;
    }
    freed_.notify_one();
    throw;
  }
  return c;
}

void PostgresStorage::Release(pg_conn* c) {
  {
    std::lock_guard lock(mutex_);
    // A connection still inside a transaction is closed rather than pooled, or the next call would
    // run inside that transaction.
    if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE) {
      idle_.push_back(c);
      c = nullptr;
    } else {
      --open_;
    }
  }
  // Closed outside the lock so that other threads need not wait for it.
  if (c) PQfinish(c);
  freed_.notify_one();
}

void PostgresStorage::DropIdle() {
  std::vector<pg_conn*> stale;
  {
    std::lock_guard lock(mutex_);
    stale.swap(idle_);
    open_ -= static_cast<int>(stale.size());
  }
  for (pg_conn* c : stale) PQfinish(c);
  freed_.notify_all();
}

void PostgresStorage::Run(const std::function<void(Session&)>& work) {
  const auto deadline = Clock::now() + callTime_;
  for (int attempt = 1;; ++attempt) {
    pg_conn* c = Acquire(deadline);
    try {
      Session s(c, deadline);
      work(s);
      Release(c);
      return;
    } catch (const Failure& f) {
      const bool lost = PQstatus(c) != CONNECTION_OK;
      Release(c);
      // A connection found dropped (the database restarted, say) tells of the idle
      // ones opened before it: they are closed, and the call runs again on a fresh one.
      if (lost) DropIdle();
      if (!f.retry || attempt >= 3) throw;
    } catch (...) {
      Release(c);
      throw;
    }
  }
}

std::int64_t PostgresStorage::AddPlayer(const std::string& tokenDigest, std::optional<std::int64_t> expires) {
  std::int64_t id = 0;
  // In a transaction of its own, as every change: one whose call gave up before its
  // COMMIT is rolled back by the database when the connection closes, so a 503 keeps
  // nothing (unless it came while the COMMIT itself was under way).
  Run([&](Session& s) {
    s.Transaction("BEGIN", [&] { id = Number(s.Exec(kAddPlayer, {Text(tokenDigest), Int(expires)}).get(), 0, 0); });
  });
  return id;
}

std::optional<TokenHolder> PostgresStorage::HolderOf(const std::string& tokenDigest) {
  std::optional<TokenHolder> holder;
  Run([&](Session& s) {
    Result r = s.Exec(ranktree::kHolderOf, {Text(tokenDigest)});
    holder.reset();
    if (PQntuples(r.get()) == 0) return;
    holder = TokenHolder{Number(r.get(), 0, 0), std::nullopt};
    if (!PQgetisnull(r.get(), 0, 1)) holder->expires = Number(r.get(), 0, 1);
  });
  return holder;
}

std::optional<std::int64_t> PostgresStorage::Renew(const std::string& presented, const std::string& renewed,
                                                   std::int64_t expires) {
  std::optional<std::int64_t> player;
  Run([&](Session& s) {
    s.Transaction("BEGIN", [&] {
      Result r = s.Exec(ranktree::kRenew, {Text(presented), Text(renewed), Int(expires)});
      player = PQntuples(r.get()) > 0 ? std::optional(Number(r.get(), 0, 0)) : std::nullopt;
    });
  });
  return player;
}

std::optional<std::int64_t> PostgresStorage::PlayerOf(const std::string& tokenDigest) {
  std::optional<std::int64_t> id;
  Run([&](Session& s) {
    Result r = s.Exec(ranktree::kPlayerOf, {Text(tokenDigest)});
    // Assigned in both cases, so a repeated run leaves nothing from the attempt before.
    id = PQntuples(r.get()) > 0 ? std::optional(Number(r.get(), 0, 0)) : std::nullopt;
  });
  return id;
}

namespace {

std::optional<Standing> StandingOf(PostgresStorage::Session& s, const std::string& board, std::int64_t player) {
  Result r = s.Exec(kStanding.c_str(), {Text(board), Int(player)});
  if (PQntuples(r.get()) == 0) return std::nullopt;
  return Standing{Number(r.get(), 0, 0), Number(r.get(), 0, 1)};
}

}  // namespace

Standing PostgresStorage::Submit(const std::string& board, std::int64_t player, std::int64_t score,
                                 const std::vector<std::string>& alsoOn) {
  std::vector<std::string> boards = {board};
  boards.insert(boards.end(), alsoOn.begin(), alsoOn.end());
  std::optional<Standing> standing;
  Run([&](Session& s) {
    s.Transaction("BEGIN", [&] {
      s.Exec(kSubmit, {Texts(boards), Int(player), Int(score)});
      standing = StandingOf(s, board, player);
    });
  });
  changed_ = true;
  if (!standing) throw StorageUnavailable("database: the submitted score was not kept");
  return *standing;
}

BoardView PostgresStorage::View(const std::string& board, std::optional<std::int64_t> player, int count) {
  BoardView view;
  Run([&](Session& s) {
    // A repeated attempt would otherwise append its entries to those already read.
    view = {};
    // One snapshot: the top and the caller's rank agree.
    s.Transaction("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
      Result top = s.Exec(ranktree::kTop, {Text(board), Int(count)});
      for (int i = 0; i < PQntuples(top.get()); ++i) view.top.push_back({Number(top.get(), i, 0), Number(top.get(), i, 1)});
      if (player) view.you = StandingOf(s, board, *player);
    });
  });
  return view;
}

namespace {

std::vector<RankedEntry> Entries(PGresult* r) {
  std::vector<RankedEntry> entries;
  for (int i = 0; i < PQntuples(r); ++i) {
    const std::int64_t score = Number(r, i, 1);
    entries.push_back({0, Number(r, i, 0), score, {score, Number(r, i, 2)}});
  }
  return entries;
}

std::vector<RankedEntry> Entries(PostgresStorage::Session& s, const char* sql, const std::string& board, BoardKey key,
                                 int count) {
  return Entries(s.Exec(sql, {Text(board), Int(key.score), Int(key.reached), Int(std::int64_t{count})}).get());
}

constexpr const char* kSnapshot = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

}  // namespace

std::vector<RankedEntry> PostgresStorage::Page(const std::string& board, std::optional<BoardKey> after, int count) {
  std::vector<RankedEntry> page;
  Run([&](Session& s) {
    // One snapshot: the entries and their ranks agree.
    s.Transaction(kSnapshot, [&] {
      page = after ? Entries(s, ranktree::kAfter, board, *after, count)
                   : Entries(s.Exec(ranktree::kFirst, {Text(board), Int(std::int64_t{count})}).get());
      if (page.empty()) return;
      Result r = s.Exec(kRankOf.c_str(), {Text(board), Int(page[0].key.score), Int(page[0].key.reached)});
      std::int64_t rank = Number(r.get(), 0, 0);
      for (RankedEntry& e : page) e.rank = rank++;
    });
  });
  return page;
}

Neighbourhood PostgresStorage::Around(const std::string& board, std::int64_t player, int each) {
  Neighbourhood n;
  Run([&](Session& s) {
    s.Transaction(kSnapshot, [&] {
      n = {};
      Result me = s.Exec(kStanding.c_str(), {Text(board), Int(player)});
      if (PQntuples(me.get()) == 0) return;
      n.you = Standing{Number(me.get(), 0, 0), Number(me.get(), 0, 1)};
      const BoardKey key{n.you->best, Number(me.get(), 0, 2)};
      const std::vector<RankedEntry> above = Entries(s, ranktree::kBefore, board, key, each);
      std::int64_t rank = n.you->rank - static_cast<std::int64_t>(above.size());
      for (auto e = above.rbegin(); e != above.rend(); ++e) {
        n.entries.push_back(*e);
        n.entries.back().rank = rank++;
      }
      n.entries.push_back({rank, player, key.score, key});
      for (RankedEntry& e : Entries(s, ranktree::kAfter, board, key, each)) {
        e.rank = ++rank;
        n.entries.push_back(e);
      }
    });
  });
  return n;
}

std::vector<std::pair<std::string, std::int64_t>> PostgresStorage::Boards() {
  std::vector<std::pair<std::string, std::int64_t>> boards;
  Run([&](Session& s) {
    boards.clear();
    Result r = s.Exec(ranktree::kBoards);
    for (int i = 0; i < PQntuples(r.get()); ++i) boards.emplace_back(PQgetvalue(r.get(), i, 0), Number(r.get(), i, 1));
  });
  return boards;
}

bool PostgresStorage::RemovePlayer(std::int64_t player) {
  bool removed = false;
  Run([&](Session& s) {
    s.Transaction("BEGIN", [&] {
      // Its rows locked first, so no submission of its own moves its keys meanwhile.
      removed = PQntuples(s.Exec("SELECT id FROM players WHERE id = $1 FOR UPDATE", {Int(player)}).get()) > 0;
      if (!removed) return;
      s.Exec("SELECT 1 FROM scores WHERE player = $1 FOR UPDATE", {Int(player)});
      for (const char* sql : {kUncountPlayer.c_str(), ranktree::kDeletePlayerScores, ranktree::kDeletePlayer})
        s.Exec(sql, {Int(player)});
    });
  });
  if (removed) changed_ = true;
  return removed;
}

std::int64_t PostgresStorage::RemovePlayersWithoutScores() {
  std::int64_t removed = 0;
  Run([&](Session& s) {
    Result r = s.Exec(ranktree::kDeletePlayersWithoutScores);
    removed = std::atoll(PQcmdTuples(r.get()));
  });
  return removed;
}

std::int64_t PostgresStorage::ResetBoard(const std::string& board) {
  std::int64_t removed = 0;
  Run([&](Session& s) {
    s.Transaction("BEGIN", [&] {
      // The board's scores locked before its counts go, so no submission lands between,
      // and no fold moves its pending rows meanwhile.
      s.Exec(kFoldWait);
      s.Exec("LOCK TABLE scores IN SHARE ROW EXCLUSIVE MODE");
      s.Exec(ranktree::kDeleteBoardCounts, {Text(board)});
      s.Exec("DELETE FROM rank_pending WHERE leaderboard = $1", {Text(board)});
      removed = std::atoll(PQcmdTuples(s.Exec(ranktree::kDeleteBoard, {Text(board)}).get()));
    });
  });
  return removed;
}

void PostgresStorage::Export(const std::string& board, const std::function<void(const TopEntry&)>& each) {
  Run([&](Session& s) {
    Result r = s.Exec(ranktree::kExport, {Text(board)});
    for (int i = 0; i < PQntuples(r.get()); ++i) each({Number(r.get(), i, 0), Number(r.get(), i, 1)});
  });
}

}  // namespace hollowmere
