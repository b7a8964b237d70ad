// The leaderboard service's storage in one SQLite file: the default, for one server
// on one machine. Every answered change is on disk (WAL, synchronous FULL) before the
// answer, so a server killed right after answering keeps it.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "Storage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hollowmere {

class SqliteStorage final : public Storage {
 public:
  // Opens (making it when absent) and migrates the file; throws std::runtime_error
  // naming it when it cannot.
  explicit SqliteStorage(const std::filesystem::path& file);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  std::int64_t AddPlayer(const std::string& tokenDigest, std::optional<std::int64_t> expires = std::nullopt) override;
  std::optional<std::int64_t> PlayerOf(const std::string& tokenDigest) override;
  std::optional<TokenHolder> HolderOf(const std::string& tokenDigest) override;
  std::optional<std::int64_t> Renew(const std::string& presented, const std::string& renewed,
                                    std::int64_t expires) override;
  Standing Submit(const std::string& board, std::int64_t player, std::int64_t score,
                  const std::vector<std::string>& alsoOn = {}) override;
  BoardView View(const std::string& board, std::optional<std::int64_t> player, int count) override;
  std::vector<RankedEntry> Page(const std::string& board, std::optional<BoardKey> after, int count) override;
  Neighbourhood Around(const std::string& board, std::int64_t player, int each) override;
  std::string Where() const override { return file_.string(); }
  int Concurrency() const override { return 1; }  // one connection
  std::vector<std::pair<std::string, std::int64_t>> Boards() override;
  bool RemovePlayer(std::int64_t player) override;
  std::int64_t RemovePlayersWithoutScores() override;
  std::int64_t ResetBoard(const std::string& board) override;
  void Export(const std::string& board, const std::function<void(const TopEntry&)>& each) override;

 private:
  class Query;
  sqlite3_stmt* Prepared(const char* sql);
  void Exec(const std::string& sql);
  void Migrate();
  // `work` in one write transaction, one call at a time.
  template <class Work>
  auto InWrite(const Work& work);
  // `work` in one read transaction, one call at a time.
  template <class Work>
  auto InRead(const Work& work);
  // `work` between `begin` and its commit (a rollback when it throws), one call at a time.
  template <class Work>
  auto InTransaction(const char* begin, const Work& work);
  // The entries `sql` (kAfter or kBefore) gives around `key`, unranked.
  std::vector<RankedEntry> Entries(const std::string& sql, const std::string& board, BoardKey key, int count);
  std::optional<Standing> StandingOf(const std::string& board, std::int64_t player);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  std::mutex mutex_;  // one connection, one call at a time
  std::map<const char*, sqlite3_stmt*> prepared_;
  int failedCode_ = 0;  // of the last Exec
};

}  // namespace hollowmere
