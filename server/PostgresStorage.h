// The leaderboard service's storage in a PostgreSQL database that any number of
// servers share: one truth for every player, whichever server answers. A pool of
// connections, each used by one call at a time; a connection the database dropped
// (a restart) is opened afresh, so the server recovers by itself. Each call has a
// deadline for all it waits on (a connection from the pool, connecting, its statements),
// kept on this side, so a database that stops answering fails the call at the deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Storage.h"

struct pg_conn;

namespace hollowmere {

class PostgresStorage final : public Storage {
 public:
  // Connects to `url` and migrates its schema (under an advisory lock, so servers
  // started together migrate once); throws std::runtime_error when it cannot.
  // Every `foldEvery` after a change, the counts' pending changes are folded in (on a
  // thread of its own, with one of the pooled connections); 0: only by FoldCounts.
  explicit PostgresStorage(const std::string& url, int connections = 8,
                           std::chrono::milliseconds callTime = std::chrono::seconds(5),
                           std::chrono::milliseconds foldEvery = std::chrono::milliseconds(50));
  ~PostgresStorage() override;
  PostgresStorage(const PostgresStorage&) = delete;
  PostgresStorage& operator=(const PostgresStorage&) = delete;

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
  std::string Where() const override { return where_; }
  int Concurrency() const override { return capacity_; }
  std::vector<std::pair<std::string, std::int64_t>> Boards() override;
  bool RemovePlayer(std::int64_t player) override;
  std::int64_t RemovePlayersWithoutScores() override;
  std::int64_t ResetBoard(const std::string& board) override;
  void Export(const std::string& board, const std::function<void(const TopEntry&)>& each) override;

  // Moves the changes of the rank counts that committed transactions left pending into
  // the counts, in one transaction; ranks read the same before and after. Does nothing
  // while another server folds. Throws StorageUnavailable as any call.
  void FoldCounts();

  class Session;

 private:
  pg_conn* Acquire(std::chrono::steady_clock::time_point deadline);
  void Release(pg_conn* c);
  // Closes the idle connections, all opened before one found dropped.
  void DropIdle();
  // Runs `work` on a pooled connection within the call's deadline; again on a fresh one
  // when the database had dropped the connection or chose this call to end a deadlock.
  void Run(const std::function<void(Session&)>& work);
  void Migrate(Session& s);
  static void Prepare(Session& s);

  std::string url_, where_;
  int capacity_;
  std::chrono::milliseconds callTime_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<pg_conn*> idle_;
  int open_ = 0;  // idle or lent

  void Folding();
  std::chrono::milliseconds foldEvery_;
  std::atomic<bool> changed_{false};  // a change since the last fold
  std::mutex foldMutex_;
  std::condition_variable foldWake_;
  bool stopping_ = false;
  std::thread folder_;
};

}  // namespace hollowmere
