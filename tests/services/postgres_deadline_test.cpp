// The PostgreSQL storage when its database stops answering or drops its connections: a
// call fails at its own deadline (and its statement is cancelled) instead of waiting on
// the database, and connections the database dropped are opened afresh without failing
// the calls that find them.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "PostgresStorage.h"
#include "TestDatabase.h"

namespace hollowmere {
namespace {

using namespace std::chrono_literals;

class PostgresDeadlineTest : public ::testing::Test {
 protected:
  PostgresDeadlineTest() : db(hmtest::Backend::Postgres) {}
  void SetUp() override {
    HM_NEED_DATABASE(db);
    side = PQconnectdb(db.where.c_str());
    ASSERT_EQ(PQstatus(side), CONNECTION_OK) << PQerrorMessage(side);
  }
  void TearDown() override {
    if (side) PQfinish(side);
  }
  // A statement on a connection of the test's own, beside the storage's; its first value.
  std::string Sql(const std::string& sql) {
    PGresult* r = PQexec(side, sql.c_str());
    EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
        << sql << ": " << PQresultErrorMessage(r);
    std::string value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return value;
  }
  // The storage's statements the database is running now (read afresh: within a
  // transaction the activity is otherwise read once).
  int StorageStatementsUnderWay() {
    Sql("SELECT pg_stat_clear_snapshot()");
    return std::stoi(Sql("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                         " AND application_name = 'hollowmere-serve' AND state = 'active'"));
  }

  hmtest::TestDatabase db;
  PGconn* side = nullptr;
};

TEST_F(PostgresDeadlineTest, ACallTheDatabaseDoesNotAnswerFailsAtItsDeadlineAndIsCancelled) {
  PostgresStorage storage(db.where, 2, 300ms);
  const std::int64_t player = storage.AddPlayer("digest-1");
  storage.Submit("BestScore", player, 1);
  // The table held by another transaction: the submission's statement waits on it, as
  // on a database that stopped.
  Sql("BEGIN");
  Sql("LOCK TABLE scores IN ACCESS EXCLUSIVE MODE");
  auto call = std::async(std::launch::async, [&]() -> std::string {
    try {
      storage.Submit("BestScore", player, 2);
      return "answered";
    } catch (const StorageUnavailable& e) {
      return e.what();
    }
  });
  ASSERT_EQ(call.wait_for(30s), std::future_status::ready) << "the call is still waiting on the database";
  EXPECT_NE(call.get().find("no answer within the call's deadline"), std::string::npos);
  // Its statement was cancelled while the table is still held (the database's own limit
  // would end it only seconds later).
  int underWay = 1;
  for (int i = 0; i < 200 && (underWay = StorageStatementsUnderWay()) > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(underWay, 0) << "the timed-out statement still runs in the database";
  Sql("ROLLBACK");
  // Nothing of the failed call was kept, and the storage answers again.
  EXPECT_EQ(storage.View("BestScore", player, 1).you, (Standing{1, 1}));
  EXPECT_EQ(storage.Submit("BestScore", player, 3), (Standing{3, 1}));
}

TEST_F(PostgresDeadlineTest, ConnectionsTheDatabaseDroppedAreOpenedAfreshWithoutFailingACall) {
  PostgresStorage storage(db.where, 4, 60s);  // the held calls below never reach it
  const std::int64_t player = storage.AddPlayer("digest-1");
  // Four calls held at once make the pool open four connections.
  Sql("BEGIN");
  Sql("LOCK TABLE scores IN ACCESS EXCLUSIVE MODE");
  std::vector<std::thread> readers;
  std::atomic<int> failed{0};
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      try {
        storage.View("BestScore", player, 1);
      } catch (const std::exception&) {
        ++failed;
      }
    });
  for (int i = 0; i < 500 && StorageStatementsUnderWay() < 4; ++i) std::this_thread::sleep_for(10ms);
  Sql("COMMIT");
  for (std::thread& t : readers) t.join();
  ASSERT_EQ(failed.load(), 0);
  // The database ends every one of them, as a restart does.
  Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database()"
      " AND application_name = 'hollowmere-serve'");
  for (int i = 0; i < 200 && std::stoi(Sql("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                                            " AND application_name = 'hollowmere-serve'")) > 0; ++i)
    std::this_thread::sleep_for(10ms);
  for (int score = 1; score <= 6; ++score)
    EXPECT_NO_THROW(EXPECT_EQ(storage.Submit("BestScore", player, score), (Standing{score, 1}))) << score;
}

}  // namespace
}  // namespace hollowmere
