// The leaderboard service's storage on each backend, from one table of cases: ranks
// and the top list against a model that reads every row, ties and 64-bit scores
// included; submissions at once that keep the highest; schema versions and the
// migration of servers started together.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <atomic>
#include <thread>
#include <vector>

#include "PostgresStorage.h"
#include "Storage.h"
#include "TestDatabase.h"

namespace hollowmere {
namespace {

using hmtest::Backend;

class StorageTest : public ::testing::TestWithParam<Backend> {
 protected:
  StorageTest() : db(GetParam()) {}
  void SetUp() override { HM_NEED_DATABASE(db); }
  // A statement straight on the test's database, beside the storage.
  void Sql(const std::string& sql) {
    if (GetParam() == Backend::Sqlite) {
      sqlite3* c = nullptr;
      ASSERT_EQ(sqlite3_open(db.where.c_str(), &c), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
      sqlite3_close(c);
    } else {
      PGconn* c = PQconnectdb(db.where.c_str());
      PGresult* r = PQexec(c, sql.c_str());
      EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
          << PQresultErrorMessage(r);
      PQclear(r);
      PQfinish(c);
    }
  }
  // Whole-number columns of every row `sql` reads, straight from the database.
  std::vector<std::vector<std::int64_t>> Rows(const std::string& sql) {
    std::vector<std::vector<std::int64_t>> rows;
    if (GetParam() == Backend::Sqlite) {
      sqlite3* c = nullptr;
      sqlite3_stmt* q = nullptr;
      EXPECT_EQ(sqlite3_open(db.where.c_str(), &c), SQLITE_OK);
      EXPECT_EQ(sqlite3_prepare_v2(c, sql.c_str(), -1, &q, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
      while (q && sqlite3_step(q) == SQLITE_ROW) {
        rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(q); ++i) rows.back().push_back(sqlite3_column_int64(q, i));
      }
      sqlite3_finalize(q);
      sqlite3_close(c);
    } else {
      PGconn* c = PQconnectdb(db.where.c_str());
      PGresult* r = PQexec(c, sql.c_str());
      EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
      for (int row = 0; row < PQntuples(r); ++row) {
        rows.emplace_back();
        for (int i = 0; i < PQnfields(r); ++i) rows.back().push_back(std::atoll(PQgetvalue(r, row, i)));
      }
      PQclear(r);
      PQfinish(c);
    }
    return rows;
  }
  hmtest::TestDatabase db;
};

// What the storage must answer, by reading everything.
struct Model {
  struct Entry {
    std::int64_t player, best, reached;
  };
  std::map<std::string, std::map<std::int64_t, Entry>> boards;
  std::int64_t arrivals = 0;
  void Submit(const std::string& board, std::int64_t player, std::int64_t score) {
    auto& b = boards[board];
    auto at = b.find(player);
    if (at == b.end()) b[player] = {player, score, ++arrivals};
    else if (score > at->second.best) at->second = {player, score, ++arrivals};
  }
  std::vector<Entry> Ordered(const std::string& board) const {
    std::vector<Entry> all;
    if (auto b = boards.find(board); b != boards.end())
      for (const auto& [id, e] : b->second) all.push_back(e);
    std::sort(all.begin(), all.end(), [](const Entry& x, const Entry& y) {
      return x.best != y.best ? x.best > y.best : x.reached < y.reached;
    });
    return all;
  }
};

TEST_P(StorageTest, RanksAndTopAgreeWithReadingEveryRow) {
  auto store = OpenStorage(db.where);
  // Arrivals from just below 2^40, so that theirs carry across several bytes of the
  // counts' key during the test.
  Sql(GetParam() == Backend::Sqlite ? "UPDATE arrivals SET next = 1099511627576"
                                    : "SELECT setval('arrivals', 1099511627576)");
  std::vector<std::int64_t> players;
  for (int i = 0; i < 60; ++i) players.push_back(store->AddPlayer("digest-" + std::to_string(i)));
  // Few distinct values (ties everywhere), neighbours across a byte boundary, and
  // the ends of the range.
  const std::vector<std::int64_t> scores = {0,   1,   2,   3,   5,          255,        256,      257,
                                            511, 512, 65535, 65536, 1LL << 40, (1LL << 40) + 1, INT64_MAX - 1, INT64_MAX};
  std::mt19937 random(7);
  Model model;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 80; ++i) {
      const std::string board = random() % 4 == 0 ? "Fastest" : "BestScore";
      const std::int64_t player = players[random() % players.size()];
      const std::int64_t score = scores[random() % scores.size()];
      model.Submit(board, player, score);
      const Standing s = store->Submit(board, player, score);
      const auto order = model.Ordered(board);
      const auto me = std::find_if(order.begin(), order.end(), [&](const auto& e) { return e.player == player; });
      ASSERT_EQ(s, (Standing{me->best, me - order.begin() + 1})) << board << " player " << player << " score " << score;
    }
    for (const std::string board : {"BestScore", "Fastest"}) {
      const auto order = model.Ordered(board);
      for (std::size_t rank = 0; rank < order.size(); ++rank) {
        const BoardView v = store->View(board, order[rank].player, 10);
        ASSERT_TRUE(v.you) << board;
        EXPECT_EQ(*v.you, (Standing{order[rank].best, static_cast<std::int64_t>(rank + 1)})) << board;
      }
      const BoardView v = store->View(board, std::nullopt, 10);
      std::vector<TopEntry> expected;
      for (std::size_t i = 0; i < order.size() && i < 10; ++i) expected.push_back({order[i].player, order[i].best});
      EXPECT_EQ(v.top, expected) << board;
      EXPECT_FALSE(v.you);
    }
  }
  // A player without a score on a board has no standing there.
  const std::int64_t newcomer = store->AddPlayer("digest-newcomer");
  EXPECT_FALSE(store->View("BestScore", newcomer, 10).you);
  EXPECT_EQ(store->PlayerOf("digest-newcomer"), newcomer);
  EXPECT_FALSE(store->PlayerOf("digest-nobody"));
}

// Two storages on one database stand for two servers: whichever takes a
// submission, the other sees it, and submissions for one player at once keep the
// highest.
TEST_P(StorageTest, SubmissionsAtOnceThroughTwoStoragesKeepTheHighest) {
  std::unique_ptr<Storage> first, second;
  std::string failed;
  // Both migrate at once: one waits for the other.
  std::thread opening([&] {
    try {
      first = OpenStorage(db.where);
    } catch (const std::exception& e) {
      failed = e.what();
    }
  });
  try {
    second = OpenStorage(db.where);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  opening.join();
  ASSERT_TRUE(first && second) << failed;
  const std::int64_t player = first->AddPlayer("digest-shared");
  EXPECT_EQ(second->PlayerOf("digest-shared"), player);
  EXPECT_NE(second->AddPlayer("digest-other"), player);

  constexpr int kThreads = 8, kEach = 40;
  std::vector<std::thread> threads;
  std::vector<std::int64_t> lowestAnswer(kThreads, INT64_MAX);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      Storage& s = t % 2 ? *first : *second;
      for (int i = 0; i < kEach; ++i) {
        const std::int64_t score = (i * kThreads + t) % 97 + i;  // rising with noise
        const Standing got = s.Submit("BestScore", player, score);
        EXPECT_GE(got.best, score);
        lowestAnswer[t] = std::min(lowestAnswer[t], got.best);
      }
    });
  for (auto& t : threads) t.join();
  std::int64_t highest = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) highest = std::max<std::int64_t>(highest, (i * kThreads + t) % 97 + i);
  EXPECT_EQ(first->View("BestScore", player, 10).you, (Standing{highest, 1}));
  EXPECT_EQ(second->View("BestScore", player, 10).you, (Standing{highest, 1}));
  EXPECT_EQ(second->View("BestScore", std::nullopt, 10).top, (std::vector<TopEntry>{{player, highest}}));
}

// Many first scores at once through two storages (two servers), on a few values so that
// every key shares its upper counts with the others: each answer's rank is at most the
// final one, and every final rank is the recount of the rows themselves. On PostgreSQL
// the counts' changes wait to be folded in: the ranks are checked with all of them
// pending, with a fold under way beside more submissions (rises and first scores), and
// once all are folded, when nothing is left pending and no count at 0 is kept.
TEST_P(StorageTest, FirstScoresAtOnceKeepEveryRankExact) {
  const bool postgres = GetParam() == Backend::Postgres;
  std::unique_ptr<Storage> first, second;
  PostgresStorage* folding = nullptr;
  if (postgres) {
    // No folds of their own: the test says when.
    auto p = std::make_unique<PostgresStorage>(db.where, 8, std::chrono::seconds(5), std::chrono::milliseconds(0));
    folding = p.get();
    first = std::move(p);
    second = std::make_unique<PostgresStorage>(db.where, 8, std::chrono::seconds(5), std::chrono::milliseconds(0));
  } else {
    first = OpenStorage(db.where);
    second = OpenStorage(db.where);
  }
  constexpr int kThreads = 8, kEach = 30;
  std::vector<std::vector<std::int64_t>> players(kThreads);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) players[t].push_back(first->AddPlayer("digest-" + std::to_string(t * kEach + i)));
  const std::int64_t values[] = {0, 7, 7, 7, 255, 256, 1LL << 40, INT64_MAX};
  // Each thread's submissions: player, best and rank answered.
  using Answers = std::vector<std::vector<std::array<std::int64_t, 3>>>;
  const auto wave = [&](const std::string& board, int salt, Answers& answered) {
    answered.assign(kThreads, {});
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t, board, salt] {
        Storage& s = t % 2 ? *first : *second;
        for (int i = 0; i < kEach; ++i) {
          const std::int64_t score = values[(t * 7 + i * 3 + salt) % std::size(values)];
          const Standing got = s.Submit(board, players[t][i], score);
          EXPECT_GE(got.best, score);
          answered[t].push_back({players[t][i], got.best, got.rank});
        }
      });
    return threads;
  };
  // The recount: every row of the board in rank order, against every standing and the top.
  const auto agree = [&](const std::string& board, const Answers& answered, const std::string& when) {
    const auto rows = Rows("SELECT player, score FROM scores WHERE leaderboard = '" + board +
                           "' ORDER BY score DESC, reached");
    ASSERT_FALSE(rows.empty()) << when;
    std::map<std::int64_t, std::int64_t> rankOf;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rankOf[rows[i][0]] = static_cast<std::int64_t>(i) + 1;
      ASSERT_EQ(first->View(board, rows[i][0], 3).you, (Standing{rows[i][1], static_cast<std::int64_t>(i) + 1}))
          << board << " player " << rows[i][0] << ", " << when;
    }
    std::vector<TopEntry> top;
    for (std::size_t i = 0; i < 3 && i < rows.size(); ++i) top.push_back({rows[i][0], rows[i][1]});
    EXPECT_EQ(second->View(board, std::nullopt, 3).top, top) << when;
    for (const auto& each : answered)
      for (const auto& [player, best, rank] : each)
        if (rankOf.count(player) && best == rows[rankOf[player] - 1][1]) {
          EXPECT_LE(rank, rankOf[player]) << "player " << player << " answered rank " << rank << ", " << when;
        }
  };
  Answers firsts, rises, newcomers;
  for (auto& t : wave("BestScore", 0, firsts)) t.join();
  agree("BestScore", firsts, "after the first scores");
  if (!postgres) return;
  EXPECT_GT(Rows("SELECT COUNT(*) FROM rank_pending")[0][0], 0) << "the counts' changes were all folded already";
  // A fold while rises on one board and first scores on another go on.
  auto rising = wave("BestScore", 5, rises), coming = wave("Other", 3, newcomers);
  folding->FoldCounts();
  for (auto& t : rising) t.join();
  for (auto& t : coming) t.join();
  agree("BestScore", rises, "with a fold between the rises");
  agree("Other", newcomers, "with a fold between the first scores");
  folding->FoldCounts();
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM rank_pending")[0][0], 0);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM rank_counts WHERE n <= 0")[0][0], 0);
  agree("BestScore", rises, "all folded");
  agree("Other", newcomers, "all folded");
}

TEST_P(StorageTest, OperatorsRemovePlayersAndResetBoardsWithTheOthersRanksKeptRight) {
  auto store = OpenStorage(db.where);
  std::vector<std::int64_t> p;
  for (int i = 0; i < 5; ++i) p.push_back(store->AddPlayer("digest-" + std::to_string(i)));
  store->AddPlayer("digest-idle");
  Model model;
  const std::pair<int, std::int64_t> best[] = {{0, 10}, {1, 30}, {2, 20}, {3, 30}, {4, 5}}, other[] = {{1, 7}, {2, 9}};
  for (const auto& [i, score] : best) model.Submit("BestScore", p[i], score), store->Submit("BestScore", p[i], score);
  for (const auto& [i, score] : other) model.Submit("Other", p[i], score), store->Submit("Other", p[i], score);
  // Every standing and the whole board, as the model has them.
  const auto agree = [&](const std::string& board) {
    const auto ordered = model.Ordered(board);
    std::vector<TopEntry> exported;
    store->Export(board, [&](const TopEntry& e) { exported.push_back(e); });
    ASSERT_EQ(exported.size(), ordered.size()) << board;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      EXPECT_EQ(exported[i], (TopEntry{ordered[i].player, ordered[i].best})) << board << " " << i;
      EXPECT_EQ(store->View(board, ordered[i].player, 1).you,
                (Standing{ordered[i].best, static_cast<std::int64_t>(i) + 1}))
          << board << " player " << ordered[i].player;
    }
  };
  // The first of two at 30 goes: the one tied with it, and all below, move up.
  EXPECT_TRUE(store->RemovePlayer(p[1]));
  EXPECT_FALSE(store->RemovePlayer(p[1]));
  for (auto& [name, board] : model.boards) board.erase(p[1]);
  agree("BestScore");
  agree("Other");
  EXPECT_EQ(store->PlayerOf("digest-1"), std::nullopt);
  // Only the player that never kept a score goes.
  EXPECT_EQ(store->RemovePlayersWithoutScores(), 1);
  EXPECT_EQ(store->PlayerOf("digest-idle"), std::nullopt);
  EXPECT_EQ(store->PlayerOf("digest-0"), p[0]);
  EXPECT_EQ(store->Boards(), (std::vector<std::pair<std::string, std::int64_t>>{{"BestScore", 4}, {"Other", 1}}));
  // A reset board starts afresh; the other keeps its scores.
  EXPECT_EQ(store->ResetBoard("BestScore"), 4);
  EXPECT_TRUE(store->View("BestScore", p[0], 10).top.empty());
  EXPECT_EQ(store->Submit("BestScore", p[4], 1), (Standing{1, 1}));
  EXPECT_EQ(store->Submit("BestScore", p[0], 3), (Standing{3, 1}));
  EXPECT_EQ(store->View("BestScore", p[4], 1).you, (Standing{1, 2}));
  agree("Other");
}

TEST_P(StorageTest, RefusesADatabaseOfANewerSchema) {
  OpenStorage(db.where)->AddPlayer("digest-kept");
  Sql("UPDATE schema_version SET version = 99");
  try {
    OpenStorage(db.where);
    ADD_FAILURE() << "opened a database of schema version 99";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("the database's schema is version 99, newer than this server's " +
                                             std::to_string(kSchemaVersion)),
              std::string::npos)
        << e.what();
  }
}

// Every page of every size, walked by its cursor, and every player's neighbours, against
// the model's order; a cursor whose entry has moved on still names its place.
TEST_P(StorageTest, PagesAndNeighboursAgreeWithReadingEveryRow) {
  auto store = OpenStorage(db.where);
  std::vector<std::int64_t> players;
  for (int i = 0; i < 23; ++i) players.push_back(store->AddPlayer("digest-" + std::to_string(i)));
  std::mt19937 random(11);
  Model model;
  for (int i = 0; i < 60; ++i) {
    const std::int64_t player = players[random() % players.size()], score = random() % 6 * 100;  // ties everywhere
    model.Submit("BestScore", player, score);
    store->Submit("BestScore", player, score);
  }
  const auto order = model.Ordered("BestScore");
  const auto same = [&](const RankedEntry& e, std::size_t at) {
    return at < order.size() && e.rank == static_cast<std::int64_t>(at + 1) && e.player == order[at].player &&
           e.score == order[at].best;
  };
  for (const int size : {1, 3, 7, 100}) {
    std::size_t seen = 0;
    std::optional<BoardKey> after;
    for (int pages = 0; pages < 100; ++pages) {
      const auto page = store->Page("BestScore", after, size);
      for (const RankedEntry& e : page) EXPECT_TRUE(same(e, seen++)) << "page size " << size << ", entry " << seen;
      if (page.size() < static_cast<std::size_t>(size)) break;
      after = page.back().key;
    }
    EXPECT_EQ(seen, order.size()) << "page size " << size;
  }
  for (std::size_t r = 0; r < order.size(); ++r) {
    const Neighbourhood n = store->Around("BestScore", order[r].player, 5);
    ASSERT_EQ(n.you, (Standing{order[r].best, static_cast<std::int64_t>(r + 1)}));
    const std::size_t from = r < 5 ? 0 : r - 5, to = std::min(order.size(), r + 6);
    ASSERT_EQ(n.entries.size(), to - from) << "rank " << r + 1;
    for (std::size_t i = 0; i < n.entries.size(); ++i) EXPECT_TRUE(same(n.entries[i], from + i)) << "rank " << r + 1;
  }
  // The entry a cursor named rises: the next page still starts right after where it was.
  const auto first = store->Page("BestScore", std::nullopt, 4);
  ASSERT_EQ(first.size(), 4u);
  store->Submit("BestScore", first[3].player, order[0].best + 1);
  model.Submit("BestScore", first[3].player, order[0].best + 1);
  const auto next = store->Page("BestScore", first[3].key, 2);
  const auto now = model.Ordered("BestScore");
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0].player, now[4].player);
  EXPECT_EQ(next[0].rank, 5);  // ranked as it stands now, the risen one ahead of it
  EXPECT_TRUE(store->Around("BestScore", store->AddPlayer("digest-newcomer"), 5).entries.empty());
  EXPECT_TRUE(store->Page("Nobody", std::nullopt, 10).empty());
}

// Readers walking pages and neighbourhoods while four writers raise bests: each page is
// in order with consecutive ranks, starts after its cursor, and no walk shows a player
// twice (a best only rises, so an entry only ever moves ahead of the cursor); at the end
// a walk is the model's order.
TEST_P(StorageTest, PagesStayExactWhileBestsRise) {
  auto writing = OpenStorage(db.where), reading = OpenStorage(db.where);
  constexpr int kWriters = 4, kEach = 8, kRounds = 12;
  std::vector<std::int64_t> players;
  for (int i = 0; i < kWriters * kEach; ++i) players.push_back(writing->AddPlayer("digest-" + std::to_string(i)));
  std::atomic<int> done{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      for (int round = 1; round <= kRounds; ++round)
        for (int i = 0; i < kEach; ++i) {
          const std::int64_t id = players[w * kEach + i];
          writing->Submit("BestScore", id, round * 1000 + id);  // every score its own
        }
      ++done;
    });
  int walks = 0;
  while (done < kWriters || walks == 0) {
    std::set<std::int64_t> shown;
    std::optional<BoardKey> after;
    for (int pages = 0; pages < 100; ++pages) {
      const auto page = reading->Page("BestScore", after, 5);
      for (std::size_t i = 0; i < page.size(); ++i) {
        EXPECT_TRUE(shown.insert(page[i].player).second) << "Player " << page[i].player << " shown twice";
        if (i > 0) {
          EXPECT_EQ(page[i].rank, page[i - 1].rank + 1);
          EXPECT_LT(page[i].score, page[i - 1].score);
        }
      }
      if (after && !page.empty()) {
        EXPECT_LT(page[0].score, after->score);
      }
      if (page.size() < 5) break;
      after = page.back().key;
    }
    const Neighbourhood n = reading->Around("BestScore", players[walks % players.size()], 5);
    for (std::size_t i = 1; i < n.entries.size(); ++i) EXPECT_EQ(n.entries[i].rank, n.entries[i - 1].rank + 1);
    if (n.you) {
      const auto me = std::find_if(n.entries.begin(), n.entries.end(),
                                   [&](const RankedEntry& e) { return e.player == players[walks % players.size()]; });
      ASSERT_NE(me, n.entries.end());
      EXPECT_EQ(me->rank, n.you->rank);
    }
    ++walks;
  }
  for (auto& t : writers) t.join();
  const auto all = reading->Page("BestScore", std::nullopt, 100);
  ASSERT_EQ(all.size(), players.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::int64_t id = players[players.size() - 1 - i];  // the highest id has the highest final best
    EXPECT_EQ(all[i], (RankedEntry{static_cast<std::int64_t>(i + 1), id, kRounds * 1000 + id, all[i].key}));
  }
}

// A token is used until its expiry; a renewal gives the same player a new one, the old
// one stops working, and the one a renewal replaced renews again (its answer may have
// been lost) until the next renewal.
TEST_P(StorageTest, RenewedTokensKeepThePlayerAndRetireTheOldOne) {
  auto store = OpenStorage(db.where);
  const std::int64_t p = store->AddPlayer("digest-1", 1000), old = store->AddPlayer("digest-old");
  EXPECT_EQ(store->HolderOf("digest-1"), (TokenHolder{p, 1000}));
  EXPECT_EQ(store->HolderOf("digest-old"), (TokenHolder{old, std::nullopt}));
  store->Submit("BestScore", p, 5);
  EXPECT_EQ(store->Renew("digest-1", "digest-2", 2000), p);
  EXPECT_FALSE(store->HolderOf("digest-1"));
  EXPECT_EQ(store->HolderOf("digest-2"), (TokenHolder{p, 2000}));
  EXPECT_EQ(store->Renew("digest-1", "digest-3", 3000), p);  // the renewal to digest-2 was never heard of
  EXPECT_FALSE(store->HolderOf("digest-2"));
  EXPECT_EQ(store->HolderOf("digest-3"), (TokenHolder{p, 3000}));
  EXPECT_EQ(store->Renew("digest-2", "digest-4", 4000), std::nullopt);  // neither current nor the one replaced
  EXPECT_EQ(store->Renew("digest-3", "digest-4", 4000), p);
  EXPECT_EQ(store->Renew("digest-1", "digest-5", 5000), std::nullopt);  // two renewals back
  EXPECT_EQ(store->Renew("digest-nobody", "digest-6", 6000), std::nullopt);
  EXPECT_EQ(store->Renew("digest-old", "digest-7", 7000), old);
  EXPECT_EQ(store->HolderOf("digest-7"), (TokenHolder{old, 7000}));
  EXPECT_EQ(store->View("BestScore", p, 10).you, (Standing{5, 1}));
  EXPECT_EQ(store->PlayerOf("digest-4"), p);
}

// A submission counts on each board it names, each ranked on its own.
TEST_P(StorageTest, ASubmissionCountsOnEveryBoardItNames) {
  auto store = OpenStorage(db.where);
  const std::int64_t a = store->AddPlayer("digest-a"), b = store->AddPlayer("digest-b");
  EXPECT_EQ(store->Submit("BestScore", a, 5, {"BestScore daily 2027-01-02", "BestScore weekly 2026-12-28"}),
            (Standing{5, 1}));
  EXPECT_EQ(store->Submit("BestScore", b, 3, {"BestScore daily 2027-01-03", "BestScore weekly 2026-12-28"}),
            (Standing{3, 2}));
  EXPECT_EQ(store->Submit("BestScore", a, 1, {"BestScore daily 2027-01-03"}), (Standing{5, 1}));
  EXPECT_EQ(store->View("BestScore daily 2027-01-03", std::nullopt, 10).top, (std::vector<TopEntry>{{b, 3}, {a, 1}}));
  EXPECT_EQ(store->View("BestScore daily 2027-01-02", b, 10).top, (std::vector<TopEntry>{{a, 5}}));
  EXPECT_EQ(store->View("BestScore weekly 2026-12-28", b, 10).you, (Standing{3, 2}));
  EXPECT_EQ(store->Boards(), (std::vector<std::pair<std::string, std::int64_t>>{{"BestScore", 2},
                                                                                 {"BestScore daily 2027-01-02", 1},
                                                                                 {"BestScore daily 2027-01-03", 2},
                                                                                 {"BestScore weekly 2026-12-28", 2}}));
}

// A database the previous version made (version 3: tokens without expiry) is brought up
// to date: every best and rank kept, its tokens still good and renewable.
TEST_P(StorageTest, UpgradesAVersion3DatabaseKeepingEveryBestAndToken) {
  std::vector<std::int64_t> p;
  {
    auto store = OpenStorage(db.where);
    for (int i = 0; i < 4; ++i) p.push_back(store->AddPlayer("digest-" + std::to_string(i)));
    for (const auto& [i, score] : std::vector<std::pair<int, std::int64_t>>{{0, 7}, {1, 9}, {2, 7}, {3, 1}, {0, 8}})
      store->Submit("BestScore", p[i], score);
  }
  // What version 4 added, taken away again: the file or database as version 3 left it.
  Sql("DROP INDEX players_by_previous; ALTER TABLE players DROP COLUMN previous_hash;"
      " ALTER TABLE players DROP COLUMN token_expires; UPDATE schema_version SET version = 3");
  auto store = OpenStorage(db.where);
  const std::pair<int, Standing> kept[] = {{1, {9, 1}}, {0, {8, 2}}, {2, {7, 3}}, {3, {1, 4}}};
  for (const auto& [i, standing] : kept) EXPECT_EQ(store->View("BestScore", p[i], 10).you, standing) << "player " << i;
  EXPECT_EQ(store->HolderOf("digest-2"), (TokenHolder{p[2], std::nullopt}));
  EXPECT_EQ(store->Renew("digest-2", "digest-2b", 100), p[2]);
  EXPECT_EQ(store->HolderOf("digest-2b"), (TokenHolder{p[2], 100}));
  EXPECT_EQ(store->Submit("BestScore", p[3], 10), (Standing{10, 1}));
  EXPECT_EQ(store->AddPlayer("digest-new", 50), p[3] + 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         hmtest::BackendName);

// A file written before the schema had versions (players and scores alone) is
// taken up: its scores keep their order and get their ranks from the counts.
TEST(SqliteStorageMigration, TakesUpAFileFromBeforeSchemaVersions) {
  hmtest::TestDatabase db(Backend::Sqlite);
  sqlite3* c = nullptr;
  ASSERT_EQ(sqlite3_open(db.where.c_str(), &c), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(c,
                         "CREATE TABLE players (id INTEGER PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE);"
                         "CREATE TABLE scores (leaderboard TEXT NOT NULL, player INTEGER NOT NULL REFERENCES players(id),"
                         " score INTEGER NOT NULL, reached INTEGER NOT NULL, PRIMARY KEY (leaderboard, player));"
                         "CREATE INDEX scores_by_rank ON scores (leaderboard, score DESC, reached);"
                         "INSERT INTO players VALUES (1, 'a'), (2, 'b'), (3, 'c');"
                         "INSERT INTO scores VALUES ('BestScore', 1, 7, 1), ('BestScore', 2, 9, 2), ('BestScore', 3, 7, 3);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(c);
  auto store = OpenStorage(db.where);
  EXPECT_EQ(store->View("BestScore", 1, 10).you, (Standing{7, 2}));
  EXPECT_EQ(store->View("BestScore", 3, 10).you, (Standing{7, 3}));
  EXPECT_EQ(store->AddPlayer("d"), 4);
  // A new arrival comes after the old ones.
  EXPECT_EQ(store->Submit("BestScore", 4, 7), (Standing{7, 4}));
  EXPECT_EQ(store->Submit("BestScore", 1, 9), (Standing{9, 2}));
}

}  // namespace
}  // namespace hollowmere
