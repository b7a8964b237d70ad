// The store file: one database file in the data folder, behind the KeyValueDb a
// save or preferences store reads and writes.
//
// BACKINGS. A FileDb is always in exactly one of three (`backing_`):
//   File      the database file is open (`db_` and its four statements); every
//             write is committed to it, synced when the folder is durable.
//   ReadOnly  a copy in memory (`memory_`) of what a file that cannot be written held
//             (or nothing, when only looking at a folder without one); every write
//             fails with `readOnly_`, the reason, in the log.
//   Memory    the fallback when no file can be used (`memory_`, empty at first): the
//             game goes on, its values last for this run only, and the log says so.
// Start() ends in one of them, and only Recover() leaves File (for a fresh file, or
// Memory). Nothing else changes backing: once off the file, the store stays off it.
//
// OPENING. A file is looked at before the database library opens it (FileFormat.h):
// one that is damaged or not this game's is moved aside with its companions
// ("<file>.damaged-N") and an empty store is made in its place; nothing is ever
// deleted. A fresh file is made under a temporary name and renamed into place
// complete, so that an empty store file can only be damage. Another process's lock
// is waited for up to kLockWait; a file that keeps changing under the open (made,
// moved) is tried kMaxRaces times.
//
// CHANGES. Transaction() runs a change as one database transaction; nested calls
// join the outer one (`depth_`). The change under way is in one state (`change_`):
// going well, with or without a transaction open on the file, or given up (a write
// failed, or threw) with or without one still to roll back. A change given up is
// reported once, its later writes are dropped, and End() rolls it back: a change is
// kept whole or not at all.
//
// DAMAGE found while the file is in use (a read, a write, a commit) is Recover(): the
// file is moved aside and a fresh one opened, and a change under way is given up,
// since what it read came from the damaged file.
#include "store/KeyValueDb.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <system_error>
#include <utility>

#include "store/FileFormat.h"
#include "store/FileOps.h"

namespace hm::store_internal {

namespace {

// Floats are kept as their 32-bit pattern in the INTEGER column: a REAL column would turn NaN into
// NULL. BINARY collation keeps "Coins" and "coins" apart. The database keeps this text as it is,
// which is how an open file is recognised as having our table and its constraints.
constexpr const char* kTable =
    "CREATE TABLE entries ("
    " key TEXT NOT NULL PRIMARY KEY COLLATE BINARY,"
    " type TEXT NOT NULL CHECK (type IN ('int', 'float')),"
    " value INTEGER NOT NULL CHECK (value BETWEEN -2147483648 AND 2147483647)"
    ") STRICT, WITHOUT ROWID";
constexpr const char* kRead = "SELECT type, value FROM entries WHERE key = ?1";
constexpr const char* kWrite =
    "INSERT INTO entries (key, type, value) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kRemove = "DELETE FROM entries WHERE key = ?1";
constexpr const char* kList = "SELECT key, type, value FROM entries ORDER BY key";
constexpr const char* kSchemaRows = "SELECT type, name, tbl_name, sql FROM sqlite_schema";

// How long a store waits for another process's transaction before it gives up on an operation.
constexpr std::chrono::seconds kLockWait{5};
// Attempts to open that found the file changing under them (made, moved) before giving up.
constexpr int kMaxRaces = 8;

using Clock = std::chrono::steady_clock;

bool IsDamage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool IsLocked(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Leaves the statement ready for the next use and releases its read lock.
struct ResetOnExit {
  sqlite3_stmt* stmt;
  ~ResetOnExit() { sqlite3_reset(stmt); }
};

void Pause() {
  const timespec t{0, 500'000};
  nanosleep(&t, nullptr);
}

class FileDb final : public KeyValueDb {
 public:
  FileDb(std::filesystem::path folder, std::filesystem::path file, std::string label, Log& log,
         StoreOptions options)
      : folder_(std::move(folder)),
        file_(std::move(file)),
        label_(std::move(label)),
        log_(log),
        options_(std::move(options)) {}
  FileDb(const FileDb&) = delete;
  FileDb& operator=(const FileDb&) = delete;
  // A thrown-away folder gains nothing from moving the log into the database first.
  ~FileDb() override { Close(!options_.durable); }

  void Start() {
    const Clock::time_point deadline = Clock::now() + kLockWait;
    int races = 0;
    for (;;) {
      const Attempt a = TryOpen();
      if (a.kind == Attempt::Done) return;
      if (a.kind == Attempt::Failed) return FallBackToMemory(a.why);
      if (a.kind == Attempt::Locked && Clock::now() < deadline) {
        Pause();
        continue;
      }
      if (a.kind == Attempt::Changed && ++races < kMaxRaces) continue;
      return FallBackToMemory(a.kind == Attempt::Locked
                                  ? "cannot open " + file_.string() + " (" + a.why + ")"
                                  : file_.string() + " kept changing while it was opened");
    }
  }

  std::optional<Cell> Get(std::string_view key) override {
    if (backing_ != Backing::File) return memory_->Get(key);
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
    Alter(key, "write \"", "\" to ", [&] { return WriteOnce(key, cell); }, [&] { memory_->Put(key, cell); });
  }

  void Remove(std::string_view key) override {
    Alter(key, "remove \"", "\" from ", [&] { return RemoveOnce(key); }, [&] { memory_->Remove(key); });
  }

  std::vector<StoredValue> List() override {
    if (backing_ != Backing::File) return memory_->List();
    std::vector<StoredValue> out;
    const int rc = ListOnce(out);
    if (rc == SQLITE_OK) return out;
    if (IsDamage(rc))
      Recover(ErrorText(rc));
    else
      log_.Error(label_ + ": could not list " + file_.string() + " (" + ErrorText(rc) + ")");
    return {};
  }

  bool Transaction(const std::function<void()>& change) override {
    if (depth_ == 0) Begin();
    ++depth_;
    try {
      change();
    } catch (...) {
      GiveUpChange();
      if (--depth_ == 0) End();
      throw;
    }
    if (--depth_ > 0) return !ChangeGivenUp();
    return End();
  }

 private:
  // A write or a removal of `key` (told as "could not <doing> KEY <where> FILE"), made on the
  // file by `onFile`, else in memory by `inMemory`.
  void Alter(std::string_view key, const char* doing, const char* where, const std::function<int()>& onFile,
              const std::function<void()>& inMemory) {
    if (backing_ == Backing::ReadOnly) {
      log_.Error(label_ + ": could not " + doing + std::string(key) + where + file_.string() + " (" +
                 readOnly_ + ")");
      if (depth_ > 0) GiveUpChange();
      return;
    }
    if (depth_ > 0 && ChangeGivenUp()) return;  // the change is given up already, and was reported
    if (backing_ == Backing::Memory) return inMemory();
    int rc = onFile();
    if (IsDamage(rc)) {
      Recover(ErrorText(rc));
      if (depth_ > 0) return;  // what the change read came from the damaged file: drop it
      if (backing_ != Backing::File) return inMemory();
      rc = onFile();  // the game goes on: the change lands in the fresh store
    }
    if (rc != SQLITE_OK) {
      log_.Error(label_ + ": could not " + doing + std::string(key) + where + file_.string() +
                 " (" + ErrorText(rc) + ")");
      if (depth_ > 0) GiveUpChange();
    }
  }

  enum class Backing : std::uint8_t { File, ReadOnly, Memory };  // see the top of the file
  // The change under way, between Begin and End (also what the last one ended as).
  enum class Change : std::uint8_t {
    Going,         // nothing has failed; no transaction open on the file (in memory, or none yet)
    GoingOnFile,   // nothing has failed; the file's transaction is open
    GivenUp,       // a write failed and was reported; nothing open on the file
    GivenUpOnFile  // a write failed and was reported; the file's transaction is open, for End to roll back
  };
  bool ChangeGivenUp() const { return change_ == Change::GivenUp || change_ == Change::GivenUpOnFile; }
  bool OpenOnFile() const { return change_ == Change::GoingOnFile || change_ == Change::GivenUpOnFile; }
  void GiveUpChange() { change_ = OpenOnFile() ? Change::GivenUpOnFile : Change::GivenUp; }

  // Leaves the file for a copy in memory: read-only for a reason, or the fallback.
  void UseMemory(Backing backing, std::string readOnlyBecause) {
    backing_ = backing;
    memory_ = MakeMemoryDb();
    readOnly_ = std::move(readOnlyBecause);
  }

  struct Attempt {
    enum Kind { Done, Locked, Changed, Failed } kind;
    std::string why;
  };

  void Trace(const std::string& text) const {
    if (options_.trace) options_.trace(label_ + ": " + text);
  }

  Attempt TryOpen() {
    // Only the attempt right after this store made the file may take it as made.
    const bool madeHere = std::exchange(madeHere_, false);
    const FileFacts f = Look(file_.string(), kHeaderSize);
    if (f.error == ENOENT) {
      if (options_.lookOnly) {
        UseMemory(Backing::ReadOnly, "only looking");
        return {Attempt::Done, {}};
      }
      return CreateFresh();
    }
    if (f.error != 0) return {Attempt::Failed, "cannot read " + file_.string() + " (" + std::strerror(f.error) + ")"};
    if (!f.regular) return {Attempt::Failed, file_.string() + " is not a regular file"};
    const HeaderCheck header = CheckDatabaseHeader(f.head, f.size);
    if (header.verdict != FileVerdict::Ours) return SetAside(header.reason);
    if (options_.lookOnly) return ReadCopy(header, "only looking");
    if (const Status writable = Writable(); !writable) return ReadCopy(header, writable.Why());
    return Connect(header, madeHere);
  }

  // Whether the files can be written: ok, or why not.
  Status Writable() const {
    if (access(folder_.c_str(), W_OK) != 0)
      return Status::Fail("the folder " + folder_.string() + " cannot be written: " + std::strerror(errno));
    for (const std::string& p : {file_.string(), file_.string() + "-wal", file_.string() + "-shm"})
      if (access(p.c_str(), W_OK) != 0 && errno != ENOENT)
        return Status::Fail(p + " cannot be written: " + std::strerror(errno));
    return {};
  }

  // A fresh file is made under another name and appears complete under its own, so that no
  // process ever finds it half made: an empty store file can then only be damage.
  Attempt CreateFresh() {
    const std::string base = file_.string();
    std::string temp;
    int fd = -1;
    for (int n = 0; fd < 0 && n < 1000; ++n) {
      temp = base + ".new-" + std::to_string(getpid()) + "-" + std::to_string(n);
      fd = open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0 && errno != EEXIST)
        return {Attempt::Failed, "cannot create " + base + " (" + std::strerror(errno) + ")"};
    }
    if (fd < 0) return {Attempt::Failed, "cannot create " + base + " (no free temporary name)"};
    close(fd);
    struct RemoveOnExit {
      const std::string& path;
      ~RemoveOnExit() {
        for (const char* suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
      }
    } remove{temp};

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, nullptr);
    // Nothing is at stake until the file has its name: no journal, no waiting for the disk.
    // A thrown-away folder's files keep no write-ahead log (see Connect).
    const std::string sql = "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;"
                            " PRAGMA application_id = " + std::to_string(kApplicationId) + ";"
                            " PRAGMA user_version = " + std::to_string(kSchemaVersion) + "; " +
                            kTable + "; COMMIT" + (options_.durable ? "; PRAGMA journal_mode = WAL" : "");
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    const std::string error = rc == SQLITE_OK ? std::string() : sqlite3_errmsg(db);
    sqlite3_close(db);
    if (rc != SQLITE_OK) return {Attempt::Failed, "cannot create " + base + " (" + error + ")"};

    if (options_.durable)
      if (const int err = SyncPath(temp, O_RDONLY); err != 0)
        return {Attempt::Failed, "cannot create " + base + " (" + std::strerror(err) + ")"};
    if (const int err = RenameNoReplace(temp, base); err != 0) {
      if (err == EEXIST) return {Attempt::Changed, {}};  // another process made it first: use theirs
      return {Attempt::Failed, "cannot create " + base + " (" + std::strerror(err) + ")"};
    }
    if (options_.durable)
      if (const int err = SyncPath(folder_.string(), O_RDONLY | O_DIRECTORY); err != 0)
        return {Attempt::Failed, "cannot create " + base + " (" + std::strerror(err) + ")"};
    madeHere_ = true;
    return {Attempt::Changed, {}};  // now open it like any other (but for the checks of its contents)
  }

  Attempt SetAside(const std::string& reason) {
    Close(true);
    if (options_.lookOnly) {
      log_.Error(label_ + ": " + file_.string() + " " + reason + "; left as it is");
      UseMemory(Backing::ReadOnly, "only looking");
      return {Attempt::Done, {}};
    }
    const Result<std::string> moved = MoveAside(file_);
    if (!moved)
      return {Attempt::Failed, file_.string() + " " + reason + " and could not be moved aside (" + moved.Why() + ")"};
    log_.Error(label_ + ": " + file_.string() + " " + reason + "; moved it to " + *moved +
               " and started an empty store");
    return {Attempt::Changed, {}};
  }

  // What a database error means for an attempt to open. The header said the file is ours, so
  // a file the database cannot make sense of ("unsupported file format", a malformed schema) is
  // damaged like one it calls corrupt.
  Attempt Classify(int rc, const std::string& doing) {
    const std::string text = ErrorText(rc);
    if (IsDamage(rc) || (rc & 0xff) == SQLITE_ERROR) return SetAside("is damaged (" + text + ")");
    Close(true);  // a connection that did not open cleanly moves nothing into the file
    if (IsLocked(rc)) return {Attempt::Locked, text};
    return {Attempt::Failed, "cannot " + doing + " " + file_.string() + " (" + text + ")"};
  }

  // What looking into the open database found: `rc` is a database error that kept it from
  // looking (SQLITE_OK when it looked), `verdict` whether it holds our table and nothing else
  // and reads back whole. Two things, as a database error is classified and a bad verdict
  // sets the file aside.
  struct ContentsCheck {
    int rc = SQLITE_OK;
    Status verdict;
  };
  ContentsCheck CheckContents() {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, kSchemaRows, -1, &stmt, nullptr);
    int rows = 0;
    bool ours = true;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
      if ((rc = sqlite3_step(stmt)) != SQLITE_ROW) break;
      ++rows;
      auto text = [stmt](int i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return std::string(t ? t : "");
      };
      ours = ours && text(0) == "table" && text(1) == "entries" && text(2) == "entries" && text(3) == kTable;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return {rc, {}};
    if (rows != 1 || !ours)
      return {SQLITE_OK, Status::Fail("is not a store of this game (its tables are not the ones this game makes)")};

    rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &stmt, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      verdict = t ? t : "";
      rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) return {rc, {}};
    if (verdict != "ok") return {SQLITE_OK, Status::Fail("is damaged (" + verdict + ")")};
    return {};
  }

  Status CheckWal(std::uint32_t pageSize) const {
    const FileFacts wal = Look(file_.string() + "-wal", kWalHeaderSize);
    if (wal.error == ENOENT) return {};
    if (wal.error != 0 || !wal.regular)
      return Status::Fail("is damaged (its -wal file cannot be read" +
                          (wal.error ? std::string(": ") + std::strerror(wal.error) : std::string()) + ")");
    const Status header = CheckWalHeader(wal.head, wal.size, pageSize);
    return header ? header : Status::Fail("is damaged (" + header.Why() + ")");
  }

  // `madeHere`: the file is the one this store has just made, and its header still says so; what
  // is in it is known, so its contents are not checked again.
  Attempt Connect(const HeaderCheck& header, bool madeHere) {
    int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
      if (!Exists(file_)) {  // moved away since it was looked at
        Close(true);
        return {Attempt::Changed, {}};
      }
      return Classify(rc, "open");
    }
    sqlite3_busy_handler(db_, &FileDb::WaitForLock, this);
    rc = sqlite3_exec(db_, options_.durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF",
                      nullptr, nullptr, nullptr);
    // A thrown-away folder's own files keep no log beside them: a change is undone from memory.
    if (rc == SQLITE_OK && !options_.durable && !header.walMode)
      rc = sqlite3_exec(db_, "PRAGMA journal_mode = MEMORY", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Classify(rc, "open");
    if (!madeHere) {
      // The write lock keeps any other process from rewriting the -wal while it is looked at.
      rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) return Classify(rc, "open");
      Status fine = CheckWal(header.pageSize);
      if (fine) {
        const ContentsCheck contents = CheckContents();
        rc = contents.rc;
        fine = contents.verdict;
      }
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) return Classify(rc, "open");
      if (!fine) return SetAside(fine.Why());
    }
    if (header.unmarked) {
      const std::string mark = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                               "; PRAGMA user_version = " + std::to_string(kSchemaVersion);
      rc = sqlite3_exec(db_, mark.c_str(), nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) return Classify(rc, "open");
    }
    // Only a file known to be ours is changed: one that was switched to another journal mode
    // goes back to the one whose every commit is a single synced append.
    if (!header.walMode && options_.durable) {
      rc = sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) return Classify(rc, "open");
    }
    // Later reads go to the file again rather than to the pages the check left in memory, so that
    // damage done to it while it is open is found as well.
    sqlite3_db_release_memory(db_);

    for (auto [sql, stmt] : {std::pair{kRead, &read_}, {kWrite, &write_}, {kRemove, &remove_}, {kList, &list_}}) {
      rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
      if (rc != SQLITE_OK) return Classify(rc, "open");
    }
    Trace("using " + file_.string());
    return {Attempt::Done, {}};
  }

  // A store that cannot be written is read once, as it is, and each write fails. Nothing is
  // created beside it: the -wal is read in place when the files that go with it are there, and
  // from a private copy otherwise.
  Attempt ReadCopy(const HeaderCheck& header, const std::string& why) {
    const FileFacts wal = Look(file_.string() + "-wal", kWalHeaderSize);
    const bool hasLog = wal.error == 0 && wal.size > 0;
    if (const Status wal = CheckWal(header.pageSize); !wal) return SetAside(wal.Why());
    TempCopy copy;
    std::string path = file_.string();
    if (hasLog && !Exists(file_.string() + "-shm")) {
      Result<std::string> copied = copy.Make(file_);
      if (!copied) return {Attempt::Failed, "cannot read " + file_.string() + " (" + copied.Why() + ")"};
      path = std::move(copied).Value();
    }
    const std::string uri = FileUri(path, hasLog ? "mode=ro" : "mode=ro&immutable=1");
    int rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE,
                             nullptr);
    if (rc != SQLITE_OK) return Classify(rc, "read");
    sqlite3_busy_handler(db_, &FileDb::WaitForLock, this);
    rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    Status fine;
    if (rc == SQLITE_OK) {
      const ContentsCheck contents = CheckContents();
      rc = contents.rc;
      fine = contents.verdict;
    }
    std::vector<StoredValue> values;
    if (rc == SQLITE_OK && fine) {
      rc = sqlite3_prepare_v2(db_, kList, -1, &list_, nullptr);
      if (rc == SQLITE_OK) rc = ListOnce(values);
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Classify(rc, "read");
    if (!fine) return SetAside(fine.Why());
    Close(true);

    UseMemory(Backing::ReadOnly, why);
    for (const StoredValue& v : values)
      memory_->Put(v.key, Cell{v.type, v.type == StoreValueType::Int ? v.intValue : std::bit_cast<std::int32_t>(v.floatValue)});
    if (!options_.lookOnly) Trace("reading " + file_.string() + " as it is; writes will fail (" + why + ")");
    return {Attempt::Done, {}};
  }

  void Begin() {
    change_ = Change::Going;
    if (backing_ != Backing::File) return;
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      change_ = Change::GoingOnFile;
      return;
    }
    change_ = Change::GivenUp;
    if (IsDamage(rc)) return Recover(ErrorText(rc));
    log_.Error(label_ + ": could not start a change of " + file_.string() + " (" + ErrorText(rc) +
               "); it is not kept");
  }

  bool End() {
    if (!OpenOnFile()) return !ChangeGivenUp();
    if (change_ == Change::GivenUpOnFile) {
      change_ = Change::GivenUp;
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
    change_ = Change::Going;
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (IsDamage(rc)) {
      Recover(ErrorText(rc));
    } else {
      log_.Error(label_ + ": could not commit a change to " + file_.string() + " (" + ErrorText(rc) +
                 "); it is not kept");
    }
    return false;
  }

  // Waits in short steps, so that a process whose turn comes does not sleep through it.
  static int WaitForLock(void* self, int attempts) {
    auto* db = static_cast<FileDb*>(self);
    const Clock::time_point now = Clock::now();
    if (attempts == 0) db->lockDeadline_ = now + kLockWait;
    if (now >= db->lockDeadline_) return 0;
    Pause();
    return 1;
  }

  // keepFiles: leave the -wal as it is rather than moving it into the database.
  void Close(bool keepFiles) {
    for (sqlite3_stmt** stmt : {&read_, &write_, &remove_, &list_}) {
      sqlite3_finalize(*stmt);
      *stmt = nullptr;
    }
    // A transaction open on the file ends with the connection, whatever the change's state.
    if (change_ == Change::GoingOnFile) change_ = Change::Going;
    if (change_ == Change::GivenUpOnFile) change_ = Change::GivenUp;
    if (!db_) return;
    if (keepFiles) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

  void Recover(const std::string& reason) {
    if (depth_ > 0) GiveUpChange();
    Close(true);
    const Attempt a = SetAside("is damaged (" + reason + ")");
    if (a.kind == Attempt::Failed) return FallBackToMemory(a.why);
    if (a.kind != Attempt::Done) Start();
  }

  void FallBackToMemory(const std::string& why) {
    Close(true);
    log_.Error(label_ + ": " + why + (options_.lookOnly ? "" : "; values are kept in memory only"));
    if (options_.lookOnly) UseMemory(Backing::ReadOnly, "only looking");
    else UseMemory(Backing::Memory, {});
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
    const auto type = ColumnType(read_, 0);
    const auto value = ColumnValue(read_, 1);
    if (!type || !value) return SQLITE_CORRUPT;
    cell = Cell{*type, *value};
    return SQLITE_OK;
  }

  // A row the table's constraints would refuse can only be damage: its value is never wrapped
  // nor guessed.
  static std::optional<std::int32_t> ColumnValue(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) != SQLITE_INTEGER) return std::nullopt;
    const std::int64_t v = sqlite3_column_int64(stmt, column);
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v);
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

  int RemoveOnce(std::string_view key) {
    ResetOnExit reset{remove_};
    if (const int rc = BindKey(remove_, key); rc != SQLITE_OK) return rc;
    const int rc = sqlite3_step(remove_);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  int ListOnce(std::vector<StoredValue>& out) {
    ResetOnExit reset{list_};
    int rc;
    while ((rc = sqlite3_step(list_)) == SQLITE_ROW) {
      const auto* key = static_cast<const char*>(sqlite3_column_blob(list_, 0));
      const int size = sqlite3_column_bytes(list_, 0);
      const auto type = ColumnType(list_, 1);
      const auto value = ColumnValue(list_, 2);
      if (!type || !value) return SQLITE_CORRUPT;
      out.push_back(ToStoredValue(std::string(key ? key : "", static_cast<std::size_t>(size)), Cell{*type, *value}));
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::string label_;
  Log& log_;
  StoreOptions options_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* read_ = nullptr;
  sqlite3_stmt* write_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* list_ = nullptr;
  Backing backing_ = Backing::File;
  std::unique_ptr<KeyValueDb> memory_;  // set exactly when the backing is not the file
  std::string readOnly_;                // why writes fail; set exactly when the backing is ReadOnly
  int depth_ = 0;                       // Transaction calls under way
  Change change_ = Change::Going;
  bool madeHere_ = false;  // CreateFresh has just made the file; read by the next TryOpen only
  Clock::time_point lockDeadline_;
};

}  // namespace

std::unique_ptr<KeyValueDb> OpenFileDb(const std::filesystem::path& dataFolder,
                                       std::string_view fileName, std::string label, Log& log,
                                       const StoreOptions& options) {
  if (!options.lookOnly) {
    std::error_code ec;
    std::filesystem::create_directories(dataFolder, ec);
    if (!ec && !std::filesystem::is_directory(dataFolder, ec) && !ec)
      ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
      log.Error(label + ": cannot use data folder " + dataFolder.string() + " (" + ec.message() +
                "); values are kept in memory only");
      return MakeMemoryDb();
    }
  }
  auto db = std::make_unique<FileDb>(dataFolder, dataFolder / fileName, std::move(label), log, options);
  db->Start();
  return db;
}

}  // namespace hm::store_internal
