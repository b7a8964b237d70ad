#include "store/KeyValueDb.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>
#include <utility>

namespace hm::store_internal {

namespace {

// Floats are kept as their 32-bit pattern in the INTEGER column: a REAL column would turn NaN into
// NULL. BINARY collation keeps "Coins" and "coins" apart.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS entries ("
    " key TEXT NOT NULL PRIMARY KEY COLLATE BINARY,"
    " type TEXT NOT NULL CHECK (type IN ('int', 'float')),"
    " value INTEGER NOT NULL CHECK (value BETWEEN -2147483648 AND 2147483647)"
    ") STRICT, WITHOUT ROWID";
constexpr const char* kRead = "SELECT type, value FROM entries WHERE key = ?1";
constexpr const char* kWrite =
    "INSERT INTO entries (key, type, value) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kList = "SELECT key, type, value FROM entries ORDER BY key";

bool IsDamage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

struct Failure {
  int rc;
  std::string message;
};

// Leaves the statement ready for the next use and releases its read lock.
struct ResetOnExit {
  sqlite3_stmt* stmt;
  ~ResetOnExit() { sqlite3_reset(stmt); }
};

bool Exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// 0 or an errno; never replaces an existing file.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot rename without replacing; a hard link refuses to overwrite too.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  if (unlink(from.c_str()) != 0) return errno;
  return 0;
}

struct MoveResult {
  std::string movedTo;  // empty on failure
  std::string error;
};

// Moves the file and its -wal/-shm companions to the first "<file>.damaged-N" whose three names
// are all free, so that the moved set can still be opened as one database.
MoveResult MoveAside(const std::filesystem::path& file) {
  const std::string base = file.string();
  for (int n = 1; n <= 100000; ++n) {
    const std::string target = base + ".damaged-" + std::to_string(n);
    if (Exists(target) || Exists(target + "-wal") || Exists(target + "-shm")) continue;
    int err = RenameNoReplace(base, target);
    if (err == EEXIST) continue;
    if (err != 0) return {{}, std::strerror(err)};
    for (const char* suffix : {"-wal", "-shm"}) {
      if (!Exists(base + suffix)) continue;
      err = RenameNoReplace(base + suffix, target + suffix);
      if (err != 0) return {{}, std::string("moved ") + base + " to " + target + " but not its " +
                                    suffix + " file: " + std::strerror(err)};
    }
    return {target, {}};
  }
  return {{}, "no free name"};
}

class FileDb final : public KeyValueDb {
 public:
  FileDb(std::filesystem::path file, std::string label, Log& log)
      : file_(std::move(file)), label_(std::move(label)), log_(log) {}
  FileDb(const FileDb&) = delete;
  FileDb& operator=(const FileDb&) = delete;
  ~FileDb() override { Close(false); }

  void Start() {
    std::optional<Failure> failure = Connect();
    if (!failure) {
      log_.Info(label_ + ": using " + file_.string());
      return;
    }
    if (IsDamage(failure->rc)) {
      Recover(failure->message);
      return;
    }
    Close(false);
    FallBackToMemory("cannot open " + file_.string() + " (" + failure->message + ")");
  }

  std::optional<Cell> Get(std::string_view key) override {
    if (memory_) return memory_->Get(key);
    std::optional<Cell> cell;
    const int rc = ReadOnce(key, cell);
    if (rc == SQLITE_OK) return cell;
    if (IsDamage(rc))
      Recover(ErrorText(rc));  // the fresh store is empty: nothing to read again
    else
      log_.Error(label_ + ": could not read \"" + std::string(key) + "\" from " + file_.string() +
                 " (" + ErrorText(rc) + ")");
    return std::nullopt;
  }

  void Put(std::string_view key, Cell cell) override {
    if (memory_) return memory_->Put(key, cell);
    int rc = WriteOnce(key, cell);
    if (IsDamage(rc)) {
      Recover(ErrorText(rc));
      if (memory_) return memory_->Put(key, cell);
      rc = WriteOnce(key, cell);  // the game goes on: the write lands in the fresh store
    }
    if (rc != SQLITE_OK)
      log_.Error(label_ + ": could not write \"" + std::string(key) + "\" to " + file_.string() +
                 " (" + ErrorText(rc) + ")");
  }

  std::vector<StoredValue> List() override {
    if (memory_) return memory_->List();
    std::vector<StoredValue> out;
    const int rc = ListOnce(out);
    if (rc == SQLITE_OK) return out;
    if (IsDamage(rc))
      Recover(ErrorText(rc));
    else
      log_.Error(label_ + ": could not list " + file_.string() + " (" + ErrorText(rc) + ")");
    return {};
  }

 private:
  std::optional<Failure> Connect() {
    const int openRc = sqlite3_open_v2(
        file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE,
        nullptr);
    if (openRc != SQLITE_OK) return Failure{openRc, ErrorText(openRc)};
    sqlite3_busy_timeout(db_, 2000);

    // The pragma answers with the mode in force; a garbage file already fails here.
    sqlite3_stmt* mode = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode = WAL", -1, &mode, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(mode);
    std::string modeName;
    if (rc == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(mode, 0);
      if (text) modeName = reinterpret_cast<const char*>(text);
      rc = SQLITE_OK;
    }
    const std::string modeError = rc == SQLITE_OK ? std::string() : ErrorText(rc);
    sqlite3_finalize(mode);
    if (rc != SQLITE_OK) return Failure{rc, modeError};
    if (modeName != "wal")
      log_.Error(label_ + ": " + file_.string() + " runs in journal mode \"" + modeName +
                 "\" instead of wal");

    for (const char* sql : {"PRAGMA synchronous = FULL", kSchema}) {
      rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) return Failure{rc, ErrorText(rc)};
    }
    for (auto [sql, stmt] : {std::pair{kRead, &read_}, {kWrite, &write_}, {kList, &list_}}) {
      rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
      if (rc == SQLITE_OK) continue;
      // A database whose "entries" table has other columns is not one of ours: set it aside too.
      const int reported = (rc & 0xff) == SQLITE_ERROR ? SQLITE_NOTADB : rc;
      return Failure{reported, ErrorText(rc)};
    }
    if (sqlite3_db_readonly(db_, "main") == 1)
      log_.Error(label_ + ": " + file_.string() + " is read-only; writes will not be kept");
    return std::nullopt;
  }

  // keepFiles: on damage, leave the -wal as it is rather than checkpointing into a bad file.
  void Close(bool keepFiles) {
    for (sqlite3_stmt** stmt : {&read_, &write_, &list_}) {
      sqlite3_finalize(*stmt);
      *stmt = nullptr;
    }
    if (!db_) return;
    if (keepFiles) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

  void Recover(const std::string& reason) {
    Close(true);
    const MoveResult moved = MoveAside(file_);
    if (moved.movedTo.empty()) {
      FallBackToMemory(file_.string() + " is damaged (" + reason + ") and could not be moved aside (" +
                       moved.error + ")");
      return;
    }
    log_.Error(label_ + ": " + file_.string() + " is damaged (" + reason + "); moved it to " +
               moved.movedTo + " and started an empty store");
    if (std::optional<Failure> failure = Connect()) {
      Close(false);
      FallBackToMemory("cannot open " + file_.string() + " (" + failure->message + ")");
    }
  }

  void FallBackToMemory(const std::string& why) {
    log_.Error(label_ + ": " + why + "; values are kept in memory only");
    memory_ = MakeMemoryDb();
  }

  std::string ErrorText(int rc) const {
    std::string text = sqlite3_errstr(rc);
    if (db_ && sqlite3_extended_errcode(db_) == rc) {
      const char* detail = sqlite3_errmsg(db_);
      if (detail && text != detail) text += std::string(": ") + detail;
    }
    return text;
  }

  int BindKey(sqlite3_stmt* stmt, std::string_view key) {
    // An empty view may have a null data pointer, which would bind NULL instead of "".
    return sqlite3_bind_text64(stmt, 1, key.empty() ? "" : key.data(), key.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
  }

  static std::optional<StoreValueType> ColumnType(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (!text) return std::nullopt;
    if (std::strcmp(text, "int") == 0) return StoreValueType::Int;
    if (std::strcmp(text, "float") == 0) return StoreValueType::Float;
    return std::nullopt;
  }

  int ReadOnce(std::string_view key, std::optional<Cell>& cell) {
    ResetOnExit reset{read_};
    if (const int rc = BindKey(read_, key); rc != SQLITE_OK) return rc;
    const int rc = sqlite3_step(read_);
    if (rc == SQLITE_DONE) return SQLITE_OK;
    if (rc != SQLITE_ROW) return rc;
    if (const auto type = ColumnType(read_, 0))
      cell = Cell{*type, static_cast<std::int32_t>(sqlite3_column_int64(read_, 1))};
    return SQLITE_OK;
  }

  int WriteOnce(std::string_view key, Cell cell) {
    ResetOnExit reset{write_};
    int rc = BindKey(write_, key);
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(write_, 2, TypeName(cell.type), -1, SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(write_, 3, cell.bits);
    if (rc != SQLITE_OK) return rc;
    // Autocommit: SQLITE_DONE comes back after the commit has been synced.
    rc = sqlite3_step(write_);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  int ListOnce(std::vector<StoredValue>& out) {
    ResetOnExit reset{list_};
    int rc;
    while ((rc = sqlite3_step(list_)) == SQLITE_ROW) {
      const auto* key = static_cast<const char*>(sqlite3_column_blob(list_, 0));
      const int size = sqlite3_column_bytes(list_, 0);
      const auto type = ColumnType(list_, 1);
      if (!type) continue;
      out.push_back(ToStoredValue(std::string(key ? key : "", static_cast<std::size_t>(size)),
                                  Cell{*type, static_cast<std::int32_t>(sqlite3_column_int64(list_, 2))}));
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  std::filesystem::path file_;
  std::string label_;
  Log& log_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* read_ = nullptr;
  sqlite3_stmt* write_ = nullptr;
  sqlite3_stmt* list_ = nullptr;
  std::unique_ptr<KeyValueDb> memory_;  // set once the file cannot be used
};

}  // namespace

std::unique_ptr<KeyValueDb> OpenFileDb(const std::filesystem::path& dataFolder,
                                       std::string_view fileName, std::string label, Log& log) {
  std::error_code ec;
  std::filesystem::create_directories(dataFolder, ec);
  if (!ec && !std::filesystem::is_directory(dataFolder, ec) && !ec)
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    log.Error(label + ": cannot use data folder " + dataFolder.string() + " (" + ec.message() +
              "); values are kept in memory only");
    return MakeMemoryDb();
  }
  auto db = std::make_unique<FileDb>(dataFolder / fileName, std::move(label), log);
  db->Start();
  return db;
}

}  // namespace hm::store_internal
