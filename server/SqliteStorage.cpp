#include "SqliteStorage.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "RankTree.h"

namespace hollowmere {

namespace {

// Adds `delta` to the count of every prefix of `row`'s key (a trigger's NEW or OLD).
std::string CountKey(const std::string& row, int delta) {
  return "INSERT INTO rank_counts (leaderboard, level, hi, lo, n) SELECT " + row + ".leaderboard, v.level, " +
         ranktree::PrefixHi(row) + ", " + ranktree::PrefixLo(row) + ", " + std::to_string(delta) +
         " FROM rank_levels v WHERE true ON CONFLICT (leaderboard, level, hi, lo) DO UPDATE SET n = n + excluded.n;";
}

// Each step brings the schema from the version before it to its own.
const std::string kMigrations[kSchemaVersion] = {
    // 1: players and their best scores; a file made before versions were kept has
    // these already and is adopted as version 1.
    "CREATE TABLE IF NOT EXISTS players ("
    " id INTEGER PRIMARY KEY,"
    " token_hash TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS scores ("
    " leaderboard TEXT NOT NULL,"
    " player INTEGER NOT NULL REFERENCES players(id),"
    " score INTEGER NOT NULL,"
    " reached INTEGER NOT NULL,"  // order of arrival: the earlier of two equal scores ranks first
    " PRIMARY KEY (leaderboard, player));"
    "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (leaderboard, score DESC, reached);",

    // 2: the tree of counts that ranks without reading every row, and a counter of
    // arrivals (the highest reached of every row was a scan of the whole table).
    "CREATE TABLE arrivals (next INTEGER NOT NULL);"
    "INSERT INTO arrivals SELECT COALESCE(MAX(reached), 0) + 1 FROM scores;"
    "CREATE TABLE rank_levels (level INTEGER PRIMARY KEY, part INTEGER NOT NULL, shift INTEGER NOT NULL);" +
        std::string(ranktree::kLevels) +
        ";"
        "CREATE TABLE rank_counts ("
        " leaderboard TEXT NOT NULL, level INTEGER NOT NULL, hi INTEGER NOT NULL, lo INTEGER NOT NULL,"
        " n INTEGER NOT NULL, PRIMARY KEY (leaderboard, level, hi, lo)) WITHOUT ROWID;"
        // The counts a moved key leaves at 0, found without a scan.
        "CREATE INDEX rank_counts_empty ON rank_counts (leaderboard) WHERE n = 0;" +
        ranktree::RebuildCounts() + ";"
        "CREATE TRIGGER scores_counted AFTER INSERT ON scores BEGIN " +
        CountKey("NEW", 1) +
        " UPDATE arrivals SET next = next + 1;"
        "END;"
        "CREATE TRIGGER scores_recounted AFTER UPDATE OF score, reached ON scores BEGIN " +
        CountKey("OLD", -1) +
        " DELETE FROM rank_counts WHERE leaderboard = OLD.leaderboard AND n = 0; " + CountKey("NEW", 1) +
        " UPDATE arrivals SET next = next + 1;"
        "END;",

    // 3: nothing here. A PostgreSQL database, written by many servers at once, keeps the
    // counts' changes in a table of their own until they are folded in; this file has
    // one writer at a time and changes its counts directly.
    "",

    // 4: tokens that expire (none for those handed out before) and the token a renewal
    // replaced, still good for one more renewal should its answer have been lost.
    "ALTER TABLE players ADD COLUMN token_expires INTEGER;"
    "ALTER TABLE players ADD COLUMN previous_hash TEXT;"
    "CREATE UNIQUE INDEX players_by_previous ON players (previous_hash);",
};

// The best of a player rises in one statement: the row is inserted, or raised when
// the new score beats it, never read first.
const std::string kSubmit =
    "INSERT INTO scores (leaderboard, player, score, reached) VALUES (?1, ?2, ?3, (SELECT next FROM arrivals))"
    " ON CONFLICT (leaderboard, player) DO UPDATE SET score = excluded.score, reached = excluded.reached"
    " WHERE excluded.score > scores.score";

const std::string kStanding = ranktree::ForSqlite(ranktree::StandingSql(false));
const std::string kTop = ranktree::ForSqlite(ranktree::kTop);
const std::string kRankOf = ranktree::ForSqlite(ranktree::RankOfSql(false));
const std::string kFirst = ranktree::ForSqlite(ranktree::kFirst);
const std::string kAfter = ranktree::ForSqlite(ranktree::kAfter);
const std::string kBefore = ranktree::ForSqlite(ranktree::kBefore);
const std::string kPlayerOf = ranktree::ForSqlite(ranktree::kPlayerOf);
const std::string kHolderOf = ranktree::ForSqlite(ranktree::kHolderOf);
const std::string kRenew = ranktree::ForSqlite(ranktree::kRenew);
const std::string kAddPlayer = "INSERT INTO players (token_hash, token_expires) VALUES (?1, ?2)";
const std::string kPlayerExists = "SELECT id FROM players WHERE id = ?1";
const std::string kUncountPlayer = ranktree::ForSqlite(ranktree::kUncountPlayer);
const std::string kDropEmptyCounts = ranktree::ForSqlite(ranktree::kDropEmptyCounts);
const std::string kDeletePlayerScores = ranktree::ForSqlite(ranktree::kDeletePlayerScores);
const std::string kDeletePlayer = ranktree::ForSqlite(ranktree::kDeletePlayer);
const std::string kDeletePlayersWithoutScores = ranktree::kDeletePlayersWithoutScores;
const std::string kDeleteBoardCounts = ranktree::ForSqlite(ranktree::kDeleteBoardCounts);
const std::string kDeleteBoard = ranktree::ForSqlite(ranktree::kDeleteBoard);
const std::string kBoards = ranktree::kBoards;
const std::string kExport = ranktree::ForSqlite(ranktree::kExport);

}  // namespace

// One use of a prepared statement: bound, stepped, and reset when it goes.
class SqliteStorage::Query {
 public:
  Query(SqliteStorage& store, const std::string& sql) : db_(store.db_), s_(store.Prepared(sql.c_str())) {}
  ~Query() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  Query& Text(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& Int(int i, std::int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Query& Int(int i, std::optional<std::int64_t> v) {
    if (v) sqlite3_bind_int64(s_, i, *v);
    else sqlite3_bind_null(s_, i);
    return *this;
  }
  std::int64_t Column(int c) const { return sqlite3_column_int64(s_, c); }
  std::optional<std::int64_t> OptionalColumn(int c) const {
    if (sqlite3_column_type(s_, c) == SQLITE_NULL) return std::nullopt;
    return Column(c);
  }
  std::string TextColumn(int c) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s_, c))) : std::string();
  }
  bool Row() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) throw StorageUnavailable(std::string("database: ") + sqlite3_errmsg(db_));
    return false;
  }
  void Done() {
    while (Row()) {
    }
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_;
};

SqliteStorage::SqliteStorage(const std::filesystem::path& file) : file_(file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error(file.string() + ": cannot open the leaderboard database: " + why);
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    // Two servers making the file at once: switching it to WAL does not wait for the
    // other's lock, so the whole set-up is tried again for a bounded while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      try {
        // Every answered submission is on disk: a server killed right after answering
        // keeps it.
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
        // A rank reads a few dozen pages spread over the file: with 64 MiB of them kept
        // (not the 2 MiB default), a million players' ranks seldom wait on a read.
        Exec("PRAGMA cache_size=-65536");
        Migrate();
        break;
      } catch (const std::runtime_error&) {
        const int code = failedCode_ & 0xff;
        if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || std::chrono::steady_clock::now() > deadline) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  } catch (const std::exception& e) {
    for (auto& [sql, s] : prepared_) sqlite3_finalize(s);
    prepared_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
    const std::string why = e.what();
    throw std::runtime_error(why.rfind(file.string(), 0) == 0 ? why : file.string() + ": " + why);
  }
}

SqliteStorage::~SqliteStorage() {
  for (auto& [sql, s] : prepared_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

sqlite3_stmt* SqliteStorage::Prepared(const char* sql) {
  auto found = prepared_.find(sql);
  if (found != prepared_.end()) return found->second;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
    throw StorageUnavailable(std::string("database: ") + sqlite3_errmsg(db_));
  prepared_.emplace(sql, s);
  return s;
}

void SqliteStorage::Exec(const std::string& sql) {
  char* error = nullptr;
  if ((failedCode_ = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error)) != SQLITE_OK) {
    const std::string why = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw std::runtime_error(why);
  }
}

// In one write transaction: a second server opening the same file waits for it and
// then finds the schema current.
void SqliteStorage::Migrate() {
  Exec("BEGIN IMMEDIATE");
  try {
    Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    std::int64_t version = 0;
    {
      Query q(*this, "SELECT version FROM schema_version");
      if (q.Row()) version = q.Column(0);
    }
    if (version > kSchemaVersion)
      throw std::runtime_error("the database's schema is version " + std::to_string(version) +
                               ", newer than this server's " + std::to_string(kSchemaVersion));
    for (std::int64_t v = version; v < kSchemaVersion; ++v) Exec(kMigrations[v]);
    if (version < kSchemaVersion) {
      Exec("DELETE FROM schema_version");
      Exec("INSERT INTO schema_version (version) VALUES (" + std::to_string(kSchemaVersion) + ")");
    }
    Exec("COMMIT");
  } catch (...) {
    for (auto& [sql, s] : prepared_) sqlite3_finalize(s);
    prepared_.clear();
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

template <class Work>
auto SqliteStorage::InTransaction(const char* begin, const Work& work) {
  std::lock_guard lock(mutex_);
  Exec(begin);
  try {
    auto result = work();
    Exec("COMMIT");
    return result;
  } catch (...) {
    try {
      Exec("ROLLBACK");
    } catch (const std::exception&) {
    }
    throw;
  }
}

template <class Work>
auto SqliteStorage::InRead(const Work& work) {
  // One snapshot: an operator's change from another process lands before or after it.
  return InTransaction("BEGIN", work);
}

template <class Work>
auto SqliteStorage::InWrite(const Work& work) {
  return InTransaction("BEGIN IMMEDIATE", work);
}

std::int64_t SqliteStorage::AddPlayer(const std::string& tokenDigest, std::optional<std::int64_t> expires) {
  std::lock_guard lock(mutex_);
  Query(*this, kAddPlayer).Text(1, tokenDigest).Int(2, expires).Done();
  return sqlite3_last_insert_rowid(db_);
}

std::optional<TokenHolder> SqliteStorage::HolderOf(const std::string& tokenDigest) {
  std::lock_guard lock(mutex_);
  Query q(*this, kHolderOf);
  q.Text(1, tokenDigest);
  if (!q.Row()) return std::nullopt;
  return TokenHolder{q.Column(0), q.OptionalColumn(1)};
}

std::optional<std::int64_t> SqliteStorage::Renew(const std::string& presented, const std::string& renewed,
                                                 std::int64_t expires) {
  std::lock_guard lock(mutex_);
  std::optional<std::int64_t> player;
  Query q(*this, kRenew);
  q.Text(1, presented).Text(2, renewed).Int(3, expires);
  while (q.Row()) player = q.Column(0);
  return player;
}

std::optional<std::int64_t> SqliteStorage::PlayerOf(const std::string& tokenDigest) {
  std::lock_guard lock(mutex_);
  Query q(*this, kPlayerOf);
  q.Text(1, tokenDigest);
  if (!q.Row()) return std::nullopt;
  return q.Column(0);
}

std::optional<Standing> SqliteStorage::StandingOf(const std::string& board, std::int64_t player) {
  Query q(*this, kStanding);
  q.Text(1, board).Int(2, player);
  if (!q.Row()) return std::nullopt;
  return Standing{q.Column(0), q.Column(1)};
}

Standing SqliteStorage::Submit(const std::string& board, std::int64_t player, std::int64_t score,
                               const std::vector<std::string>& alsoOn) {
  return InWrite([&] {
    Query(*this, kSubmit).Text(1, board).Int(2, player).Int(3, score).Done();
    for (const std::string& other : alsoOn) Query(*this, kSubmit).Text(1, other).Int(2, player).Int(3, score).Done();
    const auto standing = StandingOf(board, player);
    if (!standing) throw StorageUnavailable("database: the submitted score was not kept");
    return *standing;
  });
}

BoardView SqliteStorage::View(const std::string& board, std::optional<std::int64_t> player, int count) {
  std::lock_guard lock(mutex_);
  BoardView view;
  {
    Query q(*this, kTop);
    q.Text(1, board).Int(2, count);
    while (q.Row()) view.top.push_back({q.Column(0), q.Column(1)});
  }
  if (player) view.you = StandingOf(board, *player);
  return view;
}

std::vector<RankedEntry> SqliteStorage::Entries(const std::string& sql, const std::string& board, BoardKey key,
                                                int count) {
  std::vector<RankedEntry> entries;
  Query q(*this, sql);
  q.Text(1, board).Int(2, key.score).Int(3, key.reached).Int(4, count);
  while (q.Row()) entries.push_back({0, q.Column(0), q.Column(1), {q.Column(1), q.Column(2)}});
  return entries;
}

std::vector<RankedEntry> SqliteStorage::Page(const std::string& board, std::optional<BoardKey> after, int count) {
  return InRead([&] {
    std::vector<RankedEntry> page;
    if (after) {
      page = Entries(kAfter, board, *after, count);
    } else {
      Query q(*this, kFirst);
      q.Text(1, board).Int(2, count);
      while (q.Row()) page.push_back({0, q.Column(0), q.Column(1), {q.Column(1), q.Column(2)}});
    }
    if (page.empty()) return page;
    std::int64_t rank = 0;
    {
      Query q(*this, kRankOf);
      q.Text(1, board).Int(2, page[0].key.score).Int(3, page[0].key.reached);
      if (!q.Row()) throw StorageUnavailable("database: no rank for an entry");
      rank = q.Column(0);
    }
    for (RankedEntry& e : page) e.rank = rank++;
    return page;
  });
}

Neighbourhood SqliteStorage::Around(const std::string& board, std::int64_t player, int each) {
  return InRead([&] {
    Neighbourhood n;
    BoardKey key;
    {
      Query q(*this, kStanding);
      q.Text(1, board).Int(2, player);
      if (!q.Row()) return n;
      n.you = Standing{q.Column(0), q.Column(1)};
      key = {q.Column(0), q.Column(2)};
    }
    std::vector<RankedEntry> above = Entries(kBefore, board, key, each);
    std::int64_t rank = n.you->rank;
    for (auto e = above.rbegin(); e != above.rend(); ++e) {
      e->rank = rank - static_cast<std::int64_t>(above.rend() - e);
      n.entries.push_back(*e);
    }
    n.entries.push_back({rank, player, key.score, key});
    for (RankedEntry& e : Entries(kAfter, board, key, each)) {
      e.rank = ++rank;
      n.entries.push_back(e);
    }
    return n;
  });
}

std::vector<std::pair<std::string, std::int64_t>> SqliteStorage::Boards() {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::int64_t>> boards;
  Query q(*this, kBoards);
  while (q.Row()) boards.emplace_back(q.TextColumn(0), q.Column(1));
  return boards;
}

bool SqliteStorage::RemovePlayer(std::int64_t player) {
  return InWrite([&] {
    {
      Query known(*this, kPlayerExists);
      if (!known.Int(1, player).Row()) return false;
    }
    for (const std::string* sql : {&kUncountPlayer, &kDropEmptyCounts, &kDeletePlayerScores, &kDeletePlayer})
      Query(*this, *sql).Int(1, player).Done();
    return true;
  });
}

std::int64_t SqliteStorage::RemovePlayersWithoutScores() {
  return InWrite([&] {
    Query(*this, kDeletePlayersWithoutScores).Done();
    return static_cast<std::int64_t>(sqlite3_changes64(db_));
  });
}

std::int64_t SqliteStorage::ResetBoard(const std::string& board) {
  return InWrite([&] {
    Query(*this, kDeleteBoardCounts).Text(1, board).Done();
    Query(*this, kDeleteBoard).Text(1, board).Done();
    return static_cast<std::int64_t>(sqlite3_changes64(db_));
  });
}

void SqliteStorage::Export(const std::string& board, const std::function<void(const TopEntry&)>& each) {
  std::lock_guard lock(mutex_);
  Exec("BEGIN");
  try {
    Query q(*this, kExport);
    q.Text(1, board);
    while (q.Row()) each({q.Column(0), q.Column(1)});
  } catch (...) {
    Exec("ROLLBACK");
    throw;
  }
  Exec("COMMIT");
}

}  // namespace hollowmere
