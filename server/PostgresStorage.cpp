/*
 * Keeps players and scores in PostgreSQL through a pool of libpq connections, each lent to one
 * call at a time. The public operations hand their work to Run, which borrows a connection with
 * Acquire, wraps it in a Session, returns it with Release and repeats the work after a passing
 * failure, so that work must bear being run again. A connection gets its session settings and
 * prepared statements before it enters use, and the constructor also migrates the schema on the
 * first one. The mutex guards the idle list and the open count, and is not held while connecting
 * or querying.
 */
#include "PostgresStorage.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <chrono>
#include <memory>

#include "RankTree.h"

namespace hollowmere {

namespace {

// PostgreSQL's built-in type OIDs for bigint and text. Naming them spares the server from
// inferring parameter types.
constexpr Oid kInt8 = 20, kText = 25;
// The advisory lock servers migrate under: any value no other program on the
// database takes.
constexpr const char* kMigrationLock = "SELECT pg_advisory_lock(7526451013467223)";
// Must carry the same key as the lock above. The lock belongs to the session, not to a
// transaction, so neither COMMIT nor ROLLBACK releases it.
constexpr const char* kMigrationUnlock = "SELECT pg_advisory_unlock(7526451013467223)";
// How long a call waits for a pooled connection, and a statement for the database.
constexpr auto kLeaseWait = std::chrono::seconds(10);
// A generic plan: each statement's plan is made once per connection, not per call
// (planning the rank costs more than running it).
constexpr const char* kSessionSettings =
    "SET statement_timeout = 10000; SET lock_timeout = 10000; SET plan_cache_mode = force_generic_plan";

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
};

// One statement, no read first: the conflict's row lock makes the second of two
// submissions at once compare against the first's result.
constexpr const char* kSubmit =
    "INSERT INTO scores (leaderboard, player, score, reached) VALUES ($1, $2, $3, nextval('arrivals'))"
    " ON CONFLICT (leaderboard, player) DO UPDATE SET score = excluded.score, reached = excluded.reached"
    " WHERE excluded.score > scores.score";
constexpr const char* kAddPlayer = "INSERT INTO players (token_hash) VALUES ($1) RETURNING id";

// The statements of every call, prepared on each connection once it is open.
struct Prepared {
  const char* name;
  // Exec recognises a prepared statement by this pointer, not by its text, so callers must pass
  // the very same constant; an equal string elsewhere would be sent unprepared.
  const char* sql;
  std::vector<Oid> types;
};
const Prepared kPrepared[] = {
    {"add_player", kAddPlayer, {kText}},
    {"player_of", ranktree::kPlayerOf, {kText}},
    {"submit", kSubmit, {kText, kInt8, kInt8}},
    {"standing", ranktree::kStanding.c_str(), {kText, kInt8}},
    {"top", ranktree::kTop, {kText, kInt8}},
};

struct Param {
  std::string value;
  // Used when the statement is not prepared; prepared ones take their types from kPrepared.
  Oid type;
};
Param Int(std::int64_t v) { return {std::to_string(v), kInt8}; }
Param Text(const std::string& v) { return {v, kText}; }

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

// The caller owns the result and must check PQstatus; a connection that failed still has to be
// given to PQfinish.
pg_conn* Connect(const std::string& url) {
  // The URL's own settings win over these defaults.
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"5", "hollowmere-serve", url.c_str(), nullptr};
  // The last argument makes libpq expand `dbname` as a whole URL. Later keywords override earlier
  // ones, so `dbname` has to stay last for the URL to win.
  pg_conn* c = PQconnectdbParams(keywords, values, 1);
  // Notices (a table there already) are the database's chatter, not the server's.
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  return c;
}

}  // namespace

// One connection lent to one call.
class PostgresStorage::Session {
 public:
  // Borrows the connection: closing it or returning it to the pool is left to whoever made the
  // session.
  explicit Session(pg_conn* c) : c_(c) {}
  pg_conn* Connection() const { return c_; }

  Result Exec(const char* sql, const std::vector<Param>& params = {}) {
    std::vector<const char*> values;
    std::vector<Oid> types;
    for (const Param& p : params) {
      // Points into `params`, which outlives the call below.
      values.push_back(p.value.c_str());
      types.push_back(p.type);
    }
    const auto prepared = std::find_if(std::begin(kPrepared), std::end(kPrepared),
                                       [&](const Prepared& p) { return p.sql == sql; });
    const int n = static_cast<int>(params.size());
    // PQexec takes several statements in one string, which the migrations and session settings
    // rely on; PQexecParams accepts just one.
    Result r(prepared != std::end(kPrepared) ? PQexecPrepared(c_, prepared->name, n, values.data(), nullptr, nullptr, 0)
             : params.empty()                ? PQexec(c_, sql)
                              : PQexecParams(c_, sql, n, types.data(), values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
    const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    // Release closes a lost connection, so running the call again gets another one.
    const bool lost = PQstatus(c_) != CONNECTION_OK;
    std::string why = r ? PQresultErrorMessage(r.get()) : PQerrorMessage(c_);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    // 40001 and 40P01: the database ended this transaction to let another finish.
    throw Failure("database: " + why, lost || code == "40001" || code == "40P01");
  }

  // A transaction that is rolled back unless committed.
  void Transaction(const char* begin, const std::function<void()>& body) {
    // Outside the try: if BEGIN fails there is nothing to roll back.
    Exec(begin);
    try {
      body();
      Exec("COMMIT");
    } catch (...) {
      // Sent directly rather than through Exec, whose exception would replace the one being passed
      // on.
      if (PQstatus(c_) == CONNECTION_OK) PQclear(PQexec(c_, "ROLLBACK"));
      throw;
    }
  }

 private:
  pg_conn* c_;
};

bool IsPostgresUrl(std::string_view where) {
  // Searching backwards from position 0 can match at the start alone, so these are prefix tests.
  return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

PostgresStorage::PostgresStorage(const std::string& url, int connections)
    : url_(url), where_(Describe(url)), capacity_(connections < 1 ? 1 : connections) {
  // One connection is opened here, so a wrong URL or an unusable schema fails at startup; Acquire
  // opens the others on demand.
  pg_conn* c = Connect(url_);
  if (PQstatus(c) != CONNECTION_OK) {
    std::string why = PQerrorMessage(c);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    PQfinish(c);
    throw std::runtime_error(where_ + ": cannot connect: " + why);
  }
  ++open_;
  try {
    Session s(c);
    s.Exec(kSessionSettings);
    Migrate(s);
    // After Migrate, because the server rejects a prepared statement whose tables do not exist
    // yet.
    Prepare(c);
  } catch (const std::exception& e) {
    PQfinish(c);
    throw std::runtime_error(where_ + ": " + e.what());
  }
  idle_.push_back(c);
}

PostgresStorage::~PostgresStorage() {
  // Connections on loan are not in this list, so every call must have returned before the storage
  // is destroyed.
  for (pg_conn* c : idle_) PQfinish(c);
}

// Servers starting together take turns at the lock, and the version is read after it is held, so
// the second sees the first's finished work and repeats no step.
void PostgresStorage::Migrate(Session& s) {
  s.Exec(kMigrationLock);
  try {
    s.Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    Result r = s.Exec("SELECT version FROM schema_version");
    // No row means a new database, which starts from version 0 and takes every step.
    const std::int64_t version = PQntuples(r.get()) > 0 ? Number(r.get(), 0, 0) : 0;
    if (version > kSchemaVersion)
      throw std::runtime_error("the database's schema is version " + std::to_string(version) +
                               ", newer than this server's " + std::to_string(kSchemaVersion));
    for (std::int64_t v = version; v < kSchemaVersion; ++v)
      s.Transaction("BEGIN", [&] {
        // The step and its version number commit together, so a failure leaves the last complete
        // version to resume from. At version 1, kMigrations[1] runs and 2 is recorded.
        s.Exec(kMigrations[v].c_str());
        s.Exec("DELETE FROM schema_version");
        s.Exec("INSERT INTO schema_version (version) VALUES ($1)", {Int(v + 1)});
      });
  } catch (...) {
    // Releases the lock by hand since the rollback does not, and ignores the outcome so that the
    // first error survives.
    if (PQstatus(s.Connection()) == CONNECTION_OK) PQclear(PQexec(s.Connection(), kMigrationUnlock));
    throw;
  }
  s.Exec(kMigrationUnlock);
}

// Prepared statements live in one connection, so each new connection has to prepare the whole set.
void PostgresStorage::Prepare(pg_conn* c) {
  for (const Prepared& p : kPrepared) {
    Result r(PQprepare(c, p.name, p.sql, static_cast<int>(p.types.size()), p.types.data()));
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
      throw Failure(std::string("database: ") + (r ? PQresultErrorMessage(r.get()) : PQerrorMessage(c)), true);
  }
}

// Hands out a connection that holds a place in `open_`; the caller must pass it to Release. When
// this throws, no place stays taken.
pg_conn* PostgresStorage::Acquire() {
  pg_conn* c = nullptr;
  {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, kLeaseWait, [&] { return !idle_.empty() || open_ < capacity_; }))
      throw StorageUnavailable("database: every connection is busy");
    if (!idle_.empty()) {
      c = idle_.back();
      idle_.pop_back();
    } else {
      // The place is claimed under the lock, before the slow connect, so threads cannot overshoot
      // together: with a capacity of 4 and 3 open, the first takes the fourth place and the next
      // waits.
      ++open_;
    }
  }
  // PQstatus gives the last state libpq knows and does not ask the server. A connection dropped
  // while idle may still pass; its first statement then fails and Run tries again.
  if (c && PQstatus(c) == CONNECTION_OK) return c;
  // A new connection, or one the database dropped: connect afresh.
  if (c) PQfinish(c);
  // A dropped connection's replacement inherits its place, so `open_` does not change here.
  c = Connect(url_);
  if (PQstatus(c) != CONNECTION_OK) {
    std::string why = PQerrorMessage(c);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    PQfinish(c);
    {
      std::lock_guard lock(mutex_);
      --open_;
    }
    // The freed place may let a waiting thread try its own connect.
    freed_.notify_one();
    throw StorageUnavailable("database unavailable: " + why);
  }
  try {
    Session(c).Exec(kSessionSettings);
    Prepare(c);
  } catch (const std::exception&) {
    PQfinish(c);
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

void PostgresStorage::Run(const std::function<void(Session&)>& work) {
  for (int attempt = 1;; ++attempt) {
    // Outside the try: when Acquire throws there is no connection to release, and the error goes
    // to the caller without another attempt.
    pg_conn* c = Acquire();
    try {
      Session s(c);
      work(s);
      Release(c);
      return;
    } catch (const Failure& f) {
      Release(c);
      // Attempts 1 and 2 may be followed by another at once; the third passes its failure on.
      if (!f.retry || attempt >= 3) throw;
    } catch (...) {
      Release(c);
      throw;
    }
  }
}

std::int64_t PostgresStorage::AddPlayer(const std::string& tokenDigest) {
  std::int64_t id = 0;
  Run([&](Session& s) { id = Number(s.Exec(kAddPlayer, {Text(tokenDigest)}).get(), 0, 0); });
  return id;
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

// None when the player has no score on the board; otherwise the best score and the rank, in that
// column order.
std::optional<Standing> StandingOf(PostgresStorage::Session& s, const std::string& board, std::int64_t player) {
  Result r = s.Exec(ranktree::kStanding.c_str(), {Text(board), Int(player)});
  if (PQntuples(r.get()) == 0) return std::nullopt;
  return Standing{Number(r.get(), 0, 0), Number(r.get(), 0, 1)};
}

}  // namespace

Standing PostgresStorage::Submit(const std::string& board, std::int64_t player, std::int64_t score) {
  std::optional<Standing> standing;
  Run([&](Session& s) {
    // Only a strictly higher score changes the row, so repeating this after a lost answer does no
    // harm: 80 sent twice keeps the first arrival. The trigger on scores adjusts rank_counts
    // within the same statement.
    s.Exec(kSubmit, {Text(board), Int(player), Int(score)});
    // A statement of its own, so the rank may already reflect submissions that other players made
    // in between.
    standing = StandingOf(s, board, player);
  });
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

}  // namespace hollowmere
