/*
 * Tests the save and preferences stores, in memory and on SQLite files. The shared rules run as
 * typed tests over small adapters that give each store the same Open call. The file tests then
 * prepare, damage or lock save.db in a temporary folder, open a store on it, and compare what it
 * reads, which files remain and what the log says. A damaged or foreign file has to move to a
 * save.db.damaged-N name with its companions, while an unusable location has to give a working
 * store in memory. Child processes serve the cases that need a kill, two writers at once or fewer
 * rights.
 */
#include "store/SaveStore.h"
#include "store/FileFormat.h"
#include "store/KeyValueDb.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using hm::Log;
using hm::StoredValue;
using hm::StoreValueType;

using TempDir = test::TempFolder;

// A file that cannot be opened reads as an empty string, so comparing with bytes that are not
// empty also proves that the file exists.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The unnamed stream is closed at the end of the statement, so the bytes are in the file before a
// store is opened on it. Any earlier content is dropped.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives the same bytes for the same size and seed, so a failure can be repeated. The unsigned
// arithmetic wraps at 32 bits and each byte is the top eight bits of the new state.
std::string Garbage(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// Keeps the order of the log, so back() is the latest error. The texts are copies and stay valid
// while the log grows.
std::vector<std::string> ErrorLines(const Log& log) {
  std::vector<std::string> out;
  for (const auto& line : log.Lines())
    if (line.level == hm::LogLevel::Error) out.push_back(line.text);
  return out;
}

// A plain substring match: a folder's path is also found in a line that names a file inside that
// folder, which the test of unusable locations accepts.
bool Mentions(const std::string& text, const fs::path& p) {
  return text.find(p.string()) != std::string::npos;
}

// --- Semantics every store shares -------------------------------------------------------------

struct MemorySave {
  using Store = hm::SaveStore;
  // False turns Reopen into a no-op and leaves out the check of a failed change, which is made for
  // file stores only.
  static constexpr bool kPersistent = false;
  // The folder is ignored; it is a parameter only so that the fixture can open each kind in the
  // same way.
  static std::unique_ptr<Store> Open(const fs::path&, Log& log) { return hm::MakeMemorySaveStore(log); }
};
struct FileSave {
  using Store = hm::SaveStore;
  // True means that a second Open on the same folder has to show what the first store wrote.
  static constexpr bool kPersistent = true;
  static std::unique_ptr<Store> Open(const fs::path& dir, Log& log) { return hm::OpenSaveStore(dir, log); }
};
struct MemoryPreferences {
  using Store = hm::PreferencesStore;
  static constexpr bool kPersistent = false;
  static std::unique_ptr<Store> Open(const fs::path&, Log& log) {
    return hm::MakeMemoryPreferencesStore(log);
  }
};
struct FilePreferences {
  using Store = hm::PreferencesStore;
  static constexpr bool kPersistent = true;
  static std::unique_ptr<Store> Open(const fs::path& dir, Log& log) {
    return hm::OpenPreferencesStore(dir, log);
  }
};

// The base class depends on Kind, so the test bodies have to reach these members through this->.
template <class Kind>
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store_ = Kind::Open(dir_.path(), log_); }
  // A file store is closed and opened again; a memory store has nothing to reopen.
  void Reopen() {
    if (!Kind::kPersistent) return;
    // Closes the old store first. With the assignment alone, the new store would be opened while
    // the old one still held the file, since the right side is evaluated before the old pointer is
    // released.
    store_.reset();
    store_ = Kind::Open(dir_.path(), log_);
  }

  TempDir dir_;
  Log log_;
  // Declared last and so destroyed first, while the log and the folder it was opened with still
  // exist.
  std::unique_ptr<typename Kind::Store> store_;
};

using AllKinds = ::testing::Types<MemorySave, FileSave, MemoryPreferences, FilePreferences>;
TYPED_TEST_SUITE(StoreTest, AllKinds);

TYPED_TEST(StoreTest, AbsentKeyReadsDefaultAndWritesNothing) {
  auto& store = *this->store_;
  EXPECT_EQ(store.ReadInt("coins", 42), 42);
  // A different default the second time shows that the first read did not store its 42.
  EXPECT_EQ(store.ReadInt("coins", -3), -3);
  EXPECT_FALSE(store.Has("coins"));
  this->Reopen();
  EXPECT_FALSE(this->store_->Has("coins"));
  EXPECT_TRUE(this->store_->List().empty());
  EXPECT_EQ(this->log_.ErrorCount(), 0u);
}

// The key with a NUL inside is built with its length of 8, because a plain literal would end at
// the NUL and become the separate key "nul". Both must live side by side.
TYPED_TEST(StoreTest, KeysAreExactBytesAndValuesExact) {
  struct Entry {
    std::string key;
    std::int32_t value;
  };
  // Keys that differ only by case, spacing or a NUL byte, and keys that would break spliced SQL.
  const std::vector<Entry> entries = {
      {"Coins", 1},
      {"coins", 2},
      {"COINS", 3},
      {"coins ", 4},
      {"", 5},
      {"it's", std::numeric_limits<std::int32_t>::min()},
      {"x'); DROP TABLE entries; --", std::numeric_limits<std::int32_t>::max()},
      {"\"quoted\" and ? and ?1 and :name", -1},
      {"\xc3\xa9t\xc3\xa9", 0},
      {std::string("nul\0tail", 8), 7},
      {"nul", 8},
  };
  // Writes a different value first, so the next pass has something to overwrite. The remainder
  // keeps the sum small: the largest int gives 1000 + 647 and the smallest gives 1000 - 648, so
  // nothing overflows.
  for (const auto& e : entries) this->store_->WriteInt(e.key, 1000 + e.value % 1000);
  for (const auto& e : entries) this->store_->WriteInt(e.key, e.value);  // overwrite, not add
  this->Reopen();

  for (const auto& e : entries) {
    SCOPED_TRACE("key: " + e.key);
    EXPECT_TRUE(this->store_->Has(e.key));
    EXPECT_EQ(this->store_->ReadInt(e.key, 99), e.value);
  }
  EXPECT_FALSE(this->store_->Has("cOins"));
  EXPECT_EQ(this->store_->ReadInt(std::string_view(), 99), 5);  // a null view is the empty key

  // List has to return keys in byte order. std::string compares its characters as unsigned bytes,
  // so the empty key comes first and the key starting with \xc3 comes after the ASCII ones.
  std::vector<Entry> sorted = entries;
  std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  const std::vector<StoredValue> listed = this->store_->List();
  // The loop indexes both vectors by the same i, so a difference in size has to end the test here.
  ASSERT_EQ(listed.size(), sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(listed[i].key, sorted[i].key) << "at " << i;
    EXPECT_EQ(listed[i].type, StoreValueType::Int);
    EXPECT_EQ(listed[i].intValue, sorted[i].value);
  }
  EXPECT_EQ(this->log_.ErrorCount(), 0u);
}

TYPED_TEST(StoreTest, RemoveTakesOneExactKeyAwayAndAFailedChangeOnFileKeepsIt) {
  for (const char* key : {"Coins", "coins", "Lifes"}) this->store_->WriteInt(key, 3);
  this->store_->Remove("Coins");
  this->store_->Remove("Absent");  // nothing to take: not an error
  this->Reopen();
  EXPECT_FALSE(this->store_->Has("Coins"));
  EXPECT_TRUE(this->store_->Has("coins")) << "keys are exact: the other case stays";
  EXPECT_EQ(this->store_->List().size(), 2u);
  // On file, a removal is part of a change like a write: one that fails keeps the key.
  if constexpr (TypeParam::kPersistent) {
    // The removal has already run when the exception is thrown, so finding the key after the
    // reopen proves that it was undone. The exception itself has to reach the caller.
    EXPECT_THROW(static_cast<void>(this->store_->Transaction([&] {
                   this->store_->Remove("Lifes");
                   throw std::runtime_error("a step failed");
                 })),
                 std::runtime_error);
    this->Reopen();
    EXPECT_TRUE(this->store_->Has("Lifes"));
  }
  EXPECT_EQ(this->log_.ErrorCount(), 0u);
}

// --- Save stores: floats and the wrong-type rule ----------------------------------------------

template <class Kind>
using SaveStoreTest = StoreTest<Kind>;
using SaveKinds = ::testing::Types<MemorySave, FileSave>;
TYPED_TEST_SUITE(SaveStoreTest, SaveKinds);

TYPED_TEST(SaveStoreTest, FloatsComeBackBitExact) {
  using L = std::numeric_limits<float>;
  const std::vector<float> values = {
      0.1f, -0.0f, L::denorm_min(), L::min(), L::max(), L::lowest(), L::infinity(), -L::infinity(),
      std::bit_cast<float>(0x7fc12345u),  // NaN with a payload
      std::bit_cast<float>(0xffc00001u),  // negative NaN
  };
  for (std::size_t i = 0; i < values.size(); ++i)
    this->store_->WriteFloat("f" + std::to_string(i), values[i]);
  this->Reopen();

  const std::vector<StoredValue> listed = this->store_->List();
  ASSERT_EQ(listed.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string key = "f" + std::to_string(i);
    SCOPED_TRACE(key);
    // Bits are compared, not floats: -0.0f == 0.0f would hide a lost sign, and a NaN is not equal
    // even to itself.
    const auto want = std::bit_cast<std::uint32_t>(values[i]);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(this->store_->ReadFloat(key, 5.0f)), want);
    // Searched by key, so this test does not rest on the order of the list.
    const auto it = std::find_if(listed.begin(), listed.end(),
                                 [&](const StoredValue& v) { return v.key == key; });
    ASSERT_NE(it, listed.end());
    EXPECT_EQ(it->type, StoreValueType::Float);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(it->floatValue), want);
  }
}

TYPED_TEST(SaveStoreTest, WrongTypeReadsAsDefaultAndLogsBothTypes) {
  auto& store = *this->store_;
  store.WriteInt("lives", 1069547520);  // the bit pattern of 1.5f: must not leak through as 1.5
  store.WriteFloat("speed", 1.5f);
  this->Reopen();
  auto& reopened = *this->store_;

  struct Case {
    std::string key;
    std::function<bool()> readGivesDefault;
  };
  // The default -2 differs from both stored values, so getting it back cannot be the stored value
  // in another form.
  const std::vector<Case> cases = {
      {"lives", [&] { return reopened.ReadFloat("lives", -2.0f) == -2.0f; }},
      {"speed", [&] { return reopened.ReadInt("speed", -2) == -2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Errors add up in the one log across the rows, so each row counts from where it starts.
    const std::size_t errorsBefore = this->log_.ErrorCount();
    EXPECT_TRUE(c.readGivesDefault());
    ASSERT_EQ(this->log_.ErrorCount(), errorsBefore + 1);
    const std::string line = ErrorLines(this->log_).back();
    EXPECT_NE(line.find("\"" + c.key + "\""), std::string::npos) << line;
    // The line has to name the stored type as well as the requested one, so both words are looked
    // for whichever way round the mismatch is.
    EXPECT_NE(line.find("int"), std::string::npos) << line;
    EXPECT_NE(line.find("float"), std::string::npos) << line;
    EXPECT_TRUE(reopened.Has(c.key));
  }
  // The stored values are untouched by the refused reads.
  EXPECT_EQ(reopened.ReadInt("lives", 0), 1069547520);
  EXPECT_EQ(reopened.ReadFloat("speed", 0), 1.5f);

  // Writing the other type replaces the entry rather than adding a second one.
  reopened.WriteFloat("lives", 2.5f);
  EXPECT_EQ(reopened.ReadFloat("lives", 0), 2.5f);
  // Still two entries, lives and speed, since the float took the place of the int.
  EXPECT_EQ(reopened.List().size(), 2u);
}

// --- File stores ------------------------------------------------------------------------------

class FileStoreTest : public ::testing::Test {
 protected:
  fs::path SavePath() const { return dir_.path() / "save.db"; }
  // The number counts from 1. The suffix is for a companion that moves with the main file, such as
  // "-wal".
  fs::path Damaged(int n, const char* suffix = "") const {
    return dir_.path() / ("save.db.damaged-" + std::to_string(n) + suffix);
  }
  void ExpectOneDamageLine(const fs::path& movedTo) const {
    const std::vector<std::string> errors = ErrorLines(log_);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Mentions(errors[0], SavePath())) << errors[0];
    EXPECT_TRUE(Mentions(errors[0], movedTo)) << errors[0];
  }

  TempDir dir_;
  Log log_;
};

// Both stores use the same key with different values, so sharing a file would show at once. A
// separate SQLite connection then asks each file for its journal mode.
TEST_F(FileStoreTest, CreatesMissingFolderWithSeparateFilesInWalMode) {
  const fs::path folder = dir_.path() / "nested" / "data";
  auto save = hm::OpenSaveStore(folder, log_);
  auto prefs = hm::OpenPreferencesStore(folder, log_);
  save->WriteInt("volume", 3);
  prefs->WriteInt("volume", 8);
  EXPECT_EQ(save->ReadInt("volume", 0), 3);
  EXPECT_EQ(prefs->ReadInt("volume", 0), 8);
  EXPECT_EQ(log_.ErrorCount(), 0u);

  for (const char* name : {"save.db", "preferences.db"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_regular_file(folder / name));
    sqlite3* db = nullptr;
    // Opened read-only and without the create flag, so the check cannot make the file it is
    // looking for.
    ASSERT_EQ(sqlite3_open_v2((folder / name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The text belongs to the statement and has to be used before sqlite3_finalize. The statement
    // in turn has to go before sqlite3_close, which refuses while one is still open.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
}

// Reads one whole number, even if the pipe delivers it in pieces. Returns false at the end of the
// pipe or on an error; value may then be partly overwritten, so the caller may use it only after
// true.
bool ReadAck(int fd, std::int32_t& value) {
  char* out = reinterpret_cast<char*>(&value);
  std::size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = read(fd, out + got, sizeof value - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The child sends the number of a key only after WriteInt has returned, so a number in the pipe is
// a promise that the value is stored. The parent kills the child without warning and then holds
// the store to each promise.
TEST_F(FileStoreTest, EveryAcknowledgedWriteSurvivesKill) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // If the child kept a read end of its own, it could block forever on a full pipe after the
    // parent had gone.
    close(fds[0]);
    Log log;
    auto store = hm::OpenSaveStore(dir_.path(), log);
    // The bound is far above the 400 acknowledgements the parent waits for. A child that gets to
    // the end leaves with code 3, and the parent sees that it was not killed.
    for (std::int32_t i = 0; i < 1'000'000; ++i) {
      store->WriteInt("k" + std::to_string(i), i);
      if (write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(2);
    }
    _exit(3);
  }
  // Without this the parent would itself hold a write end, and reading after the child's death
  // would wait forever instead of finding the end of the pipe.
  close(fds[1]);

  constexpr std::int32_t kAcksBeforeKill = 400;
  // Keys count from 0, so -1 means no acknowledgement yet and last + 1 is their number.
  std::int32_t last = -1;
  std::int32_t ack = 0;
  while (last + 1 < kAcksBeforeKill && ReadAck(fds[0], ack)) {
    ASSERT_EQ(ack, last + 1);
    last = ack;
  }
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Acks already in the pipe were given before the kill, so they count too.
  while (ReadAck(fds[0], ack)) last = ack;
  close(fds[0]);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended on its own";
  ASSERT_GE(last + 1, kAcksBeforeKill);

  auto store = hm::OpenSaveStore(dir_.path(), log_);
  for (std::int32_t i = 0; i <= last; ++i)
    ASSERT_EQ(store->ReadInt("k" + std::to_string(i), -1), i) << "acknowledged write " << i << " lost";
  // At most the one write in flight at the kill may have landed unacknowledged.
  const std::size_t stored = store->List().size();
  EXPECT_TRUE(stored == static_cast<std::size_t>(last) + 1 || stored == static_cast<std::size_t>(last) + 2)
      << stored << " entries after " << last + 1 << " acks";
  EXPECT_EQ(log_.ErrorCount(), 0u);
}

TEST_F(FileStoreTest, DamagedFileOnOpenIsMovedAsideAndStoreStartsEmpty) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  // The header text has fifteen characters, and the length of 16 takes in its closing NUL. With
  // 8176 bytes of junk that makes 8192, the same size as the first case.
  const std::vector<Case> cases = {
      {"random bytes", [](const fs::path& p) { WriteFile(p, Garbage(8192, 1)); }},
      {"text", [](const fs::path& p) { WriteFile(p, "coins=12\nlives=3\n"); }},
      {"database header then junk",
       [](const fs::path& p) { WriteFile(p, std::string("SQLite format 3", 16) + Garbage(8176, 2)); }},
      {"database of another program",
       [](const fs::path& p) {
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         // The table has the name that the store uses but other columns, so the name alone must
         // not make the file count as a save.
         sqlite3_exec(db, "CREATE TABLE entries (name, score); INSERT INTO entries VALUES ('a', 1)",
                      nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Log log;
    const fs::path file = dir.path() / "save.db";
    c.make(file);
    // The companion has to move too. Left in place, it would lie beside the fresh save.db under
    // the very name SQLite uses for that file's log.
    WriteFile(dir.path() / "save.db-wal", Garbage(4000, 3));
    // Taken before the open, since the store must set the files aside without changing them.
    const std::string mainBytes = ReadFile(file);
    const std::string walBytes = ReadFile(dir.path() / "save.db-wal");

    auto store = hm::OpenSaveStore(dir.path(), log);
    EXPECT_EQ(store->ReadInt("coins", 7), 7);
    EXPECT_TRUE(store->List().empty());

    const fs::path moved = dir.path() / "save.db.damaged-1";
    EXPECT_EQ(ReadFile(moved), mainBytes);
    EXPECT_EQ(ReadFile(dir.path() / "save.db.damaged-1-wal"), walBytes);
    const std::vector<std::string> errors = ErrorLines(log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Mentions(errors[0], file) && Mentions(errors[0], moved)) << errors[0];

    // The fresh store at the original path is a real, lasting one.
    store->WriteInt("coins", 12);
    // Closing and opening again shows that the value is in the file and not just in a stand-by
    // store in memory. The error count stays at 1 because the second open finds nothing wrong.
    store.reset();
    store = hm::OpenSaveStore(dir.path(), log);
    EXPECT_EQ(store->ReadInt("coins", 0), 12);
    EXPECT_EQ(log.ErrorCount(), 1u);
  }
}

TEST_F(FileStoreTest, MovingAsideNeverReusesATakenName) {
  struct Case {
    std::vector<std::string> taken;  // suffixes after "save.db" that already exist
    int expected;
  };
  // In the last row 1 and 3 are taken by main files and 2 only by a -shm, so the first number free
  // of files of either sort is 4.
  const std::vector<Case> cases = {
      {{}, 1},
      {{".damaged-1"}, 2},
      {{".damaged-1-wal"}, 2},  // a left-over companion blocks the whole name
      {{".damaged-1", ".damaged-2-shm", ".damaged-3"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.taken));
    TempDir dir;
    Log log;
    // Each earlier file gets a text of its own, so one that is overwritten or swapped with another
    // is noticed.
    for (std::size_t i = 0; i < c.taken.size(); ++i)
      WriteFile(dir.path() / ("save.db" + c.taken[i]), "earlier " + std::to_string(i));
    const std::string garbage = Garbage(5000, 4);
    WriteFile(dir.path() / "save.db", garbage);

    auto store = hm::OpenSaveStore(dir.path(), log);
    EXPECT_FALSE(store->Has("x"));
    EXPECT_EQ(ReadFile(dir.path() / ("save.db.damaged-" + std::to_string(c.expected))), garbage);
    for (std::size_t i = 0; i < c.taken.size(); ++i)
      EXPECT_EQ(ReadFile(dir.path() / ("save.db" + c.taken[i])), "earlier " + std::to_string(i));
    EXPECT_EQ(log.ErrorCount(), 1u);
  }
}

TEST_F(FileStoreTest, SecondDamageKeepsTheFirstCopy) {
  const std::string first = Garbage(6000, 5);
  const std::string second = Garbage(7000, 6);
  WriteFile(SavePath(), first);
  // The unnamed store is destroyed at the end of the statement, so the file is closed again before
  // the second garbage replaces it.
  hm::OpenSaveStore(dir_.path(), log_)->WriteInt("coins", 1);
  WriteFile(SavePath(), second);
  hm::OpenSaveStore(dir_.path(), log_)->WriteInt("coins", 2);

  EXPECT_EQ(ReadFile(Damaged(1)), first);
  EXPECT_EQ(ReadFile(Damaged(2)), second);
  EXPECT_EQ(log_.ErrorCount(), 2u);
  EXPECT_EQ(hm::OpenSaveStore(dir_.path(), log_)->ReadInt("coins", 0), 2);
}

// Overwrites every page but the first, which the open store has already read, with bytes that
// are no valid page; the next access to the table has to read them from disk.
void DamageTablePages(const fs::path& file) {
  std::string bytes = ReadFile(file);
  ASSERT_GE(bytes.size(), 100u);
  // SQLite keeps the page size as a big-endian 16-bit number at offset 16, so the bytes 0x10 0x00
  // give 4096. 65536 does not fit and is stored as 1.
  const unsigned field = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  const std::size_t pageSize = field == 1 ? 65536 : field;
  ASSERT_GT(bytes.size(), pageSize) << "nothing beyond the first page";
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(pageSize), bytes.end(), '\xff');
  // Opening for both reading and writing does not truncate or replace the file, so the store that
  // has it open sees the new bytes in the same file.
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(0);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The damage is met by a different call in each row, so recovery has to work from each of them and
// not only on open. Reads then give defaults, and a write must still take effect.
TEST_F(FileStoreTest, DamageFoundAfterOpenIsMovedAsideAndTheGameGoesOn) {
  struct Case {
    const char* firstUse;
    std::function<void(hm::SaveStore&)> use;
    std::int32_t coinsAfter;  // -1: no value
  };
  const std::vector<Case> cases = {
      {"read", [](hm::SaveStore& s) { EXPECT_EQ(s.ReadInt("coins", -1), -1); }, -1},
      {"has", [](hm::SaveStore& s) { EXPECT_FALSE(s.Has("coins")); }, -1},
      {"list", [](hm::SaveStore& s) { EXPECT_TRUE(s.List().empty()); }, -1},
      {"write", [](hm::SaveStore& s) { s.WriteInt("coins", 77); }, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstUse);
    TempDir dir;
    Log log;
    const fs::path file = dir.path() / "save.db";
    {
      // Closed at the end of this block, which moves the log into the file. The rows are then in
      // save.db itself when its pages are overwritten.
      auto store = hm::OpenSaveStore(dir.path(), log);
      for (int i = 0; i < 50; ++i) store->WriteInt("key" + std::to_string(i), i);
      store->WriteInt("coins", 5);
    }
    auto store = hm::OpenSaveStore(dir.path(), log);
    // Done after the open, so that opening succeeds and the damage is found by the first use.
    DamageTablePages(file);
    const std::string damaged = ReadFile(file);

    c.use(*store);

    const fs::path moved = dir.path() / "save.db.damaged-1";
    EXPECT_EQ(ReadFile(moved), damaged);
    // The open store had its own -wal, which has to move along with the main file.
    EXPECT_TRUE(fs::exists(dir.path() / "save.db.damaged-1-wal"));
    const std::vector<std::string> errors = ErrorLines(log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Mentions(errors[0], file) && Mentions(errors[0], moved)) << errors[0];

    EXPECT_FALSE(store->Has("key1"));
    // For the write row this is 77: the write that met the damage has to be carried out again on
    // the fresh file, not dropped.
    EXPECT_EQ(store->ReadInt("coins", -1), c.coinsAfter);
    store.reset();
    EXPECT_EQ(hm::OpenSaveStore(dir.path(), log)->ReadInt("coins", -1), c.coinsAfter);
    EXPECT_EQ(log.ErrorCount(), 1u);
  }
}

TEST_F(FileStoreTest, UnusableLocationFallsBackToMemory) {
  struct Case {
    const char* name;
    fs::path folder;
    fs::path named;  // the path the error line has to name
  };
  const fs::path blocker = dir_.path() / "blocker";
  WriteFile(blocker, "a file where a folder should be");
  // Folders under the names of the store files exist but cannot be opened as databases. They must
  // be left where they are instead of being moved aside as damaged.
  fs::create_directories(dir_.path() / "taken" / "save.db");
  fs::create_directories(dir_.path() / "taken" / "preferences.db");
  const std::vector<Case> cases = {
      {"folder inside a file", blocker / "data", blocker / "data"},
      {"folder is a file", blocker, blocker},
      {"store files are folders", dir_.path() / "taken", dir_.path() / "taken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    auto save = hm::OpenSaveStore(c.folder, log);
    auto prefs = hm::OpenPreferencesStore(c.folder, log);
    const std::vector<std::string> errors = ErrorLines(log);
    // One line from each store, since both fall back by themselves.
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& line : errors) EXPECT_TRUE(Mentions(line, c.named)) << line;

    save->WriteFloat("speed", 2.5f);
    prefs->WriteInt("volume", 4);
    EXPECT_EQ(save->ReadFloat("speed", 0), 2.5f);
    EXPECT_EQ(prefs->ReadInt("volume", 0), 4);
    EXPECT_FALSE(save->Has("volume"));
  }
  EXPECT_EQ(ReadFile(blocker), "a file where a folder should be");
  EXPECT_TRUE(fs::is_directory(dir_.path() / "taken" / "save.db"));
  EXPECT_FALSE(fs::exists(dir_.path() / "taken" / "save.db.damaged-1"));
}

// --- Files that are not ours or not whole -----------------------------------------------------

using FolderBytes = std::map<std::string, std::string>;  // file name -> bytes

// Expects a folder with plain files only. The map allows two readings to be compared as a whole,
// so an added or missing file counts as a difference too.
FolderBytes ReadFolder(const fs::path& dir) {
  FolderBytes out;
  for (const auto& entry : fs::directory_iterator(dir)) out[entry.path().filename().string()] = ReadFile(entry.path());
  return out;
}

// The store is closed on return, so the values are in save.db alone, with no -wal beside it.
void MakeStore(const fs::path& dir, std::int32_t coins) {
  Log log;
  auto store = hm::OpenSaveStore(dir, log);
  store->WriteInt("Coins", coins);
  store->WriteFloat("AudioSFX", 0.25f);
}

// The files a crash leaves: the acknowledged writes are still in the -wal, and no -shm is left
// that a reader could use. Copied from a store that is still open.
void MakeCrashedStore(const fs::path& dir, std::int32_t coins) {
  TempDir live;
  Log log;
  auto store = hm::OpenSaveStore(live.path(), log);
  store->WriteInt("Coins", coins);
  store->WriteFloat("AudioSFX", 0.25f);
  fs::create_directories(dir);
  // Copied while store is still open, because closing it would move the log into save.db and leave
  // no crash to imitate.
  for (const char* name : {"save.db", "save.db-wal"}) fs::copy_file(live.path() / name, dir / name);
}

// Works on the file behind the store's back. The message from sqlite3_exec has to be released with
// sqlite3_free, which accepts null when there was no error.
void Sql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Changes one byte in place, counted from 0, and keeps the size and the rest of the file.
void PatchByte(const fs::path& file, std::size_t at, char value) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.put(value);
}

TEST_F(FileStoreTest, FilesNotOursOrNotWholeAreSetAsideByteForByte) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> make;
    const char* reason;  // in the error line
  };
  // With these marks a file gets past the test of the application id, so the row that uses them
  // has to be caught by its table definition. The same table without them is refused for its
  // application id.
  const std::string ourMarks = "PRAGMA application_id = 1213027156; PRAGMA user_version = 1;";
  const std::vector<Case> cases = {
      {"cut short by one byte",
       [](const fs::path& d) {
         MakeStore(d, 1234);
         fs::resize_file(d / "save.db", fs::file_size(d / "save.db") - 1);
       },
       "not a whole number of"},
      {"empty", [](const fs::path& d) { WriteFile(d / "save.db", ""); }, "empty"},
      {"garbage -wal holding acknowledged writes",
       [](const fs::path& d) {
         MakeCrashedStore(d, 1234);
         // The garbage has the length of the log it replaces, so only the content can give it
         // away.
         WriteFile(d / "save.db-wal", Garbage(fs::file_size(d / "save.db-wal"), 7));
       },
       "-wal"},
      {"another program's database and its journal",
       [](const fs::path& d) {
         Sql(d / "save.db", "CREATE TABLE scores (name, score); INSERT INTO scores VALUES ('a', 1)");
         // SQLite may take a -journal beside a database for unfinished work and roll it back on
         // opening. The byte comparison below shows that neither file was touched before the move.
         WriteFile(d / "save.db-journal", Garbage(600, 8));
       },
       "application id 0x00000000"},
      {"our columns without our constraints",
       [](const fs::path& d) {
         Sql(d / "save.db",
             "CREATE TABLE entries (key TEXT PRIMARY KEY, type TEXT, value INTEGER);"
             " INSERT INTO entries VALUES ('Coins', 'int', 1099511627776)");
       },
       "application id"},
      {"our marks on a table without our constraints",
       [&](const fs::path& d) {
         // The stored value is 2 to the power of 40, which does not fit an int32. Without the
         // range constraint the table can hold such rows, so matching column names are not enough.
         Sql(d / "save.db", ourMarks +
                                " CREATE TABLE entries (key TEXT PRIMARY KEY, type TEXT, value INTEGER);"
                                " INSERT INTO entries VALUES ('Coins', 'int', 1099511627776)");
       },
       "tables"},
      {"our store with a trigger added",
       [](const fs::path& d) {
         MakeStore(d, 1234);
         // The trigger empties the table after each insert: writes would seem to succeed and then
         // be gone.
         Sql(d / "save.db", "CREATE TRIGGER wipe AFTER INSERT ON entries BEGIN DELETE FROM entries; END");
       },
       "tables"},
      {"a header the database cannot read",
       [](const fs::path& d) {
         MakeStore(d, 1234);
         PatchByte(d / "save.db", 47, 9);  // the schema format number
       },
       "unsupported file format"},
      {"a write version the database would only read",
       [](const fs::path& d) {
         MakeStore(d, 1234);
         // Offset 18 holds the file format version for writing. SQLite knows 1 and 2 there and
         // treats a higher number as read-only, so a store that accepted the file could never
         // save.
         PatchByte(d / "save.db", 18, 3);
       },
       "file format version 3 for writing"},
      {"another schema version",
       [](const fs::path& d) {
         MakeStore(d, 1234);
         PatchByte(d / "save.db", 63, 2);  // the last byte of the big-endian user version
       },
       "schema version 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Log log;
    c.make(dir.path());
    // The whole folder is recorded, companions included, before the store sees it.
    const FolderBytes before = ReadFolder(dir.path());

    auto store = hm::OpenSaveStore(dir.path(), log);
    EXPECT_TRUE(store->List().empty());
    EXPECT_EQ(store->ReadInt("Coins", -1), -1);

    const FolderBytes after = ReadFolder(dir.path());
    for (const auto& [name, bytes] : before) {
      SCOPED_TRACE(name);
      // Swaps the leading "save.db" for the new name and keeps the rest: "save.db-wal" becomes
      // "save.db.damaged-1-wal", and the main file has nothing left to add.
      const auto moved = after.find("save.db.damaged-1" + name.substr(std::string("save.db").size()));
      ASSERT_NE(moved, after.end());
      // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
      EXPECT_TRUE(moved->second == bytes) << "changed before it was set aside";
    }
    const std::vector<std::string> errors = ErrorLines(log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Mentions(errors[0], dir.path() / "save.db")) << errors[0];
    EXPECT_TRUE(Mentions(errors[0], dir.path() / "save.db.damaged-1")) << errors[0];
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];

    store->WriteInt("Coins", 9);
    store.reset();
    EXPECT_EQ(hm::OpenSaveStore(dir.path(), log)->ReadInt("Coins", 0), 9);
    EXPECT_EQ(log.ErrorCount(), 1u);
  }
}

// Any one byte of the header changed: the store either reads the file as it was or sets it
// aside and starts afresh, and either way every later write is kept. None ends in a file the
// store keeps using but can never write.
TEST_F(FileStoreTest, NoOneByteDamageOfTheHeaderLeavesAStoreThatCannotBeWritten) {
  TempDir made;
  MakeStore(made.path(), 1234);
  const std::string good = ReadFile(made.path() / "save.db");
  ASSERT_FALSE(fs::exists(made.path() / "save.db-wal")) << "the log is moved into the file on close";
  // Each header byte gets up to four wrong values: its lowest bit flipped, its highest bit
  // flipped, 0 and 255. A byte of 0x01 becomes 0x00, 0x81, 0x00 and 0xff.
  for (std::size_t at = 0; at < hm::store_internal::kHeaderSize; ++at) {
    const auto was = static_cast<unsigned char>(good[at]);
    for (unsigned char value : {static_cast<unsigned char>(was ^ 1), static_cast<unsigned char>(was ^ 0x80),
                                static_cast<unsigned char>(0), static_cast<unsigned char>(0xff)}) {
      // The byte may already be 0 or 255, and then there would be no damage to test.
      if (value == was) continue;
      SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
      TempDir dir;
      std::string damaged = good;
      damaged[at] = static_cast<char>(value);
      WriteFile(dir.path() / "save.db", damaged);
      Log log;
      {
        auto store = hm::OpenSaveStore(dir.path(), log);
        const std::int32_t coins = store->ReadInt("Coins", -1);
        // The log decides which outcome to hold the store to. Without an error the old value must
        // be there; with one, the damaged bytes must lie untouched under the new name and the
        // store must start empty.
        if (log.ErrorCount() == 0) {
          EXPECT_EQ(coins, 1234) << "read as it is, or set aside with a line";
        } else {
          const std::vector<std::string> errors = ErrorLines(log);
          ASSERT_EQ(errors.size(), 1u);
          EXPECT_TRUE(Mentions(errors[0], dir.path() / "save.db.damaged-1")) << errors[0];
          EXPECT_EQ(ReadFile(dir.path() / "save.db.damaged-1"), damaged);
          EXPECT_EQ(coins, -1);
        }
        // Written in both outcomes, and read back below by a second store once the block has
        // closed this one.
        store->WriteInt("Lifes", 7);
      }
      // The first open may have logged a line, so only new ones count: the second open and its
      // write must add none.
      const std::size_t errorsBefore = log.ErrorCount();
      auto again = hm::OpenSaveStore(dir.path(), log);
      EXPECT_EQ(again->ReadInt("Lifes", 0), 7);
      again->WriteInt("Lifes", 8);
      EXPECT_EQ(again->ReadInt("Lifes", 0), 8);
      EXPECT_EQ(log.ErrorCount(), errorsBefore) << (ErrorLines(log).empty() ? "" : ErrorLines(log).back());
    }
  }
}

// An unmarked file is taken over if its table has the full constraints, while the similar table
// without them is set aside in the test of foreign files. The error count of 0 shows that taking
// over is not treated as damage.
TEST_F(FileStoreTest, AStoreOfTheBuildBeforeTheMarksIsKeptAndMarked) {
  // Exactly what that build made: WAL mode, this table, no application id or schema version.
  Sql(SavePath(),
      "PRAGMA journal_mode = WAL;"
      " CREATE TABLE IF NOT EXISTS entries ("
      " key TEXT NOT NULL PRIMARY KEY COLLATE BINARY,"
      " type TEXT NOT NULL CHECK (type IN ('int', 'float')),"
      " value INTEGER NOT NULL CHECK (value BETWEEN -2147483648 AND 2147483647)"
      ") STRICT, WITHOUT ROWID;"
      " INSERT INTO entries VALUES ('Coins', 'int', 250)");
  EXPECT_EQ(hm::OpenSaveStore(dir_.path(), log_)->ReadInt("Coins", 0), 250);
  EXPECT_EQ(log_.ErrorCount(), 0u);
  EXPECT_FALSE(fs::exists(dir_.path() / "save.db.damaged-1"));
  std::ifstream f(SavePath(), std::ios::binary);
  // 100 bytes is the length of the SQLite file header. It is read straight from the file after the
  // store has closed, so marks that had stayed in the -wal would not count.
  std::string head(100, '\0');
  f.read(head.data(), 100);
  EXPECT_EQ(hm::store_internal::CheckDatabaseHeader(head, fs::file_size(SavePath())).unmarked, false) << "marked as ours now";
}

TEST_F(FileStoreTest, StoreSaysWhichFileItUsesInTheTraceNotTheLog) {
  std::vector<std::string> trace;
  hm::StoreOptions options;
  options.trace = [&trace](std::string_view line) { trace.emplace_back(line); };
  auto store = hm::OpenSaveStore(dir_.path(), log_, options);
  EXPECT_EQ(trace, std::vector<std::string>{"save store: using " + SavePath().string()});
  // Checks for no lines at all, not only for no errors, so a notice of a lower level would fail
  // here as well.
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(FileStoreTest, TransactionKeepsAllOfItsWritesOrNone) {
  auto store = hm::OpenSaveStore(dir_.path(), log_);
  // Commits a as 1 and b as 1 + 1 = 2; the inner read can only give that if it sees the write
  // still pending in the outer transaction.
  EXPECT_TRUE(store->Transaction([&] {
    store->WriteInt("a", 1);
    // A transaction inside another joins it and sees its writes.
    EXPECT_TRUE(store->Transaction([&] { store->WriteInt("b", store->ReadInt("a", 0) + 1); }));
  }));
  // Changes a key that exists and adds a new one before it throws. Afterwards a has to be 1 again
  // and c absent, which covers undoing both an overwrite and an insert.
  EXPECT_THROW(store->Transaction([&] {
    store->WriteInt("a", 10);
    store->WriteInt("c", 10);
    throw std::runtime_error("a step failed");
  }),
               std::runtime_error);
  // Closed and opened again, so the checks read what reached the file.
  store.reset();
  store = hm::OpenSaveStore(dir_.path(), log_);
  EXPECT_EQ(store->ReadInt("a", 0), 1);
  EXPECT_EQ(store->ReadInt("b", 0), 2);
  EXPECT_FALSE(store->Has("c"));
  EXPECT_EQ(log_.ErrorCount(), 0u);
}

TEST_F(FileStoreTest, TwoProcessesAddingToOneBalanceLoseNothing) {
  const fs::path folder = dir_.path() / "not there yet";  // both make it at the same moment
  constexpr int kAdds = 300;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int c = 0; c < 2; ++c) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A child that kept its write end would hold the gate open itself and wait forever.
      close(gate[1]);
      char go;
      // Nothing is ever sent: read returns 0 once the last write end is closed, which releases
      // both children together.
      if (read(gate[0], &go, 1) != 0) _exit(3);  // set off together when the gate closes
      Log log;
      auto store = hm::OpenSaveStore(folder, log);
      // The read and the write share one transaction. If the read were outside it, both processes
      // could read 5 and both write 6, and one addition would be lost.
      for (int i = 0; i < kAdds; ++i)
        if (!store->Transaction([&] { store->WriteInt("Coins", store->ReadInt("Coins", 0) + 1); })) _exit(2);
      // The exit code is all the parent learns: 0 for success, 1 for an error in the log, 2 for a
      // failed transaction and 3 for trouble at the gate.
      _exit(log.ErrorCount() == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process failed: " << status;
  }
  // Two children with 300 additions each have to give exactly 600.
  EXPECT_EQ(hm::OpenSaveStore(folder, log_)->ReadInt("Coins", 0), 2 * kAdds);
  EXPECT_EQ(log_.ErrorCount(), 0u);
}

// Runs `body` in a child process that has no right to write what its owner does not (root may
// write anything, so root's child becomes nobody). Returns what the body reported.
std::string Unprivileged(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    // The groups go first and the user id last, because a process that is no longer root may not
    // change the others. Setting the real, effective and saved ids together leaves no way back to
    // root.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0))
      report = "cannot give up root";
    else
      report = body();
    // A write to a pipe may take only part of the text, so it goes on from where the last one
    // ended.
    for (std::size_t at = 0; at < report.size();) {
      const ssize_t n = write(fds[1], report.data() + at, report.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    // Leaves without running the exit handlers and destructors copied from the parent, which would
    // otherwise act on the test run's own state.
    _exit(0);
  }
  // Needed for the read loop to end: the pipe reports its end only when no write end is open.
  close(fds[1]);
  std::string report;
  char buffer[512];
  // Read to the end before waitpid, since a child with a long report would block on a full pipe
  // while the parent waited for it.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Makes the report non-empty, so a child that crashed without a word cannot pass for one that
  // found no problems.
  if (!WIFEXITED(status)) report += "the child died";
  return report;
}

TEST_F(FileStoreTest, StoreThatCannotBeWrittenReadsAsItIsAndEachWriteFails) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    fs::perms folder;
  };
  const std::vector<Case> cases = {
      {"closed store in a folder that cannot be written", [](const fs::path& d) { MakeStore(d, 55); },
       fs::perms(0555)},
      {"acknowledged writes still in the -wal, folder cannot be written",
       [](const fs::path& d) { MakeCrashedStore(d, 55); }, fs::perms(0555)},
      {"files that cannot be written in a folder that can", [](const fs::path& d) { MakeCrashedStore(d, 55); },
       fs::perms(0777)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir.path());
    // Takes the right to write from the owner too, so the files are read-only whether the child is
    // the same user or has become nobody.
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::permissions(entry.path(), fs::perms(0444));
    // The folder mode also lets other users list and enter it, which the child needs after giving
    // up root.
    fs::permissions(dir.path(), c.folder);
    const FolderBytes before = ReadFolder(dir.path());

    const std::string report = Unprivileged([&]() -> std::string {
      Log log;
      auto store = hm::OpenSaveStore(dir.path(), log);
      std::string problems;
      // Collects text because a failed EXPECT in the child would be recorded only in the child's
      // copy of the test run. The parent expects the joined text to be empty.
      auto check = [&problems](bool ok, const std::string& what) {
        if (!ok) problems += what + "\n";
      };
      check(log.ErrorCount() == 0, "an error on open: " + (log.Lines().empty() ? "" : log.Lines()[0].text));
      check(store->ReadInt("Coins", 0) == 55, "Coins reads " + std::to_string(store->ReadInt("Coins", 0)));
      check(store->ReadFloat("AudioSFX", 0) == 0.25f, "AudioSFX is not as saved");
      store->WriteInt("Coins", 56);
      // The lambda does not throw, so the false result is the only sign for the caller that
      // nothing was kept.
      check(!store->Transaction([&] { store->WriteInt("Lifes", 2); }), "a transaction that wrote nothing succeeded");
      const std::vector<std::string> errors = ErrorLines(log);
      // One line for Coins and one for Lifes: the transaction around the second write must not add
      // a line of its own.
      check(errors.size() == 2, std::to_string(errors.size()) + " error lines for two writes");
      check(!errors.empty() && errors[0].find("\"Coins\"") != std::string::npos &&
                Mentions(errors[0], dir.path() / "save.db"),
            "the error does not name the key and the file");
      check(store->ReadInt("Coins", 0) == 55 && !store->Has("Lifes"), "a failed write shows");
      store->Remove("Coins");
      const std::vector<std::string> after = ErrorLines(log);
      check(after.size() == 3 && after[2].find("could not remove \"Coins\"") != std::string::npos,
            "a removal does not fail with its own line");
      check(store->ReadInt("Coins", 0) == 55, "a failed removal shows");
      return problems;
    });
    EXPECT_EQ(report, "");
    // The set of files has to match as well as their bytes, so a -shm or -wal left behind by
    // reading would fail here.
    EXPECT_TRUE(ReadFolder(dir.path()) == before) << "the folder changed";
    // Gives the owner the right to write in the folder again, without which its files could not be
    // deleted.
    fs::permissions(dir.path(), fs::perms(0755));
  }
}

}  // namespace
