// The leaderboard service of real `hollowmere serve` processes on 127.0.0.1, on each
// storage: what one refuses changes nothing, a kill at any moment loses no answered
// score, and two servers on one PostgreSQL database answer every player the same.
#ifdef HM_HOLLOWMERE
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ServiceCalls.h"
#include "ServiceProcesses.h"
#include "TestDatabase.h"

namespace hollowmere {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The server's arguments for a test database: --db URL or --scores FILE.
std::vector<std::string> On(const std::string& database) {
  if (database.rfind("postgresql://", 0) == 0) return {"--db", database};
  return {"--scores", database};
}

struct ServeProcess : hmtest::ServeProcess {
  ServeProcess(const fs::path& dir, const std::string& database) : hmtest::ServeProcess(HM_HOLLOWMERE, dir, On(database)) {}
};

using servicecalls::Call;
using servicecalls::Reply;

using hmtest::Backend;

// A served folder naming one leaderboard, and a database on `backend`.
class ServedFolder {
 public:
  explicit ServedFolder(Backend backend) : db(backend) {
    char pattern[] = "/tmp/hm-serve-process-XXXXXX";
    dir = ::mkdtemp(pattern);
    std::ofstream(dir / "config.json") << "{}";
    std::ofstream(dir / "leaderboards.json") << R"({"leaderboards": ["BestScore"]})";
  }
  ~ServedFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  hmtest::TestDatabase db;
  fs::path dir;
};

class ServeProcessTest : public ::testing::TestWithParam<Backend>, public ServedFolder {
 protected:
  ServeProcessTest() : ServedFolder(GetParam()) {}
  void SetUp() override { HM_NEED_DATABASE(db); }
};

class ServeProcessesOnPostgres : public ::testing::Test, public ServedFolder {
 protected:
  ServeProcessesOnPostgres() : ServedFolder(Backend::Postgres) {}
  void SetUp() override { HM_NEED_DATABASE(db); }
};

std::string SignIn(int port) {
  const Reply r = Call(port, "POST", "/v1/services/players", "{}");
  EXPECT_EQ(r.status, 201);
  return r.body.is_object() ? r.body.value("token", "") : "";
}

json Board(int port, const std::string& token) {
  const Reply r = Call(port, "GET", "/v1/services/leaderboards", {}, token);
  EXPECT_EQ(r.status, 200);
  return r.body.is_object() ? r.body["leaderboards"][0] : json();
}

TEST_P(ServeProcessTest, RefusalsChangeNothingAndAKilledServerKeepsEveryAnsweredScore) {
  std::string a, b;
  {
    ServeProcess server(dir, db.where);
    const int port = server.Port();
    ASSERT_GT(port, 0);
    a = SignIn(port);
    b = SignIn(port);
    ASSERT_EQ(Call(port, "POST", "/v1/services/scores", R"({"leaderboard":"BestScore","score":5})", a).status, 200);
    ASSERT_EQ(Call(port, "POST", "/v1/services/scores", R"({"leaderboard":"BestScore","score":9})", b).status, 200);
    const json before = Board(port, a);
    struct Case {
      const char* what;
      std::string body, token;
      int status;
    } cases[] = {
        {"posting for the other player", R"({"leaderboard":"BestScore","score":50,"player":"Player 2"})", a, 400},
        {"a token the server never gave", R"({"leaderboard":"BestScore","score":50})", std::string(64, 'e'), 401},
        {"no token", R"({"leaderboard":"BestScore","score":50})", "", 401},
        {"an unknown leaderboard", R"({"leaderboard":"Fastest","score":50})", a, 404},
        {"a malformed body", R"({"leaderboard":"BestScore","score":)", a, 400},
        {"a lower score", R"({"leaderboard":"BestScore","score":1})", b, 200},
    };
    for (const Case& c : cases) {
      const Reply r = Call(port, "POST", "/v1/services/scores", c.body, c.token);
      EXPECT_EQ(r.status, c.status) << c.what;
      EXPECT_EQ(Board(port, a), before) << c.what;
    }
    EXPECT_EQ(Board(port, b)["you"], (json{{"best", 9}, {"rank", 1}}));
    // Killed right after its last answer.
    ASSERT_EQ(Call(port, "POST", "/v1/services/scores", R"({"leaderboard":"BestScore","score":12})", a).status, 200);
    server.Kill();
    EXPECT_EQ(Call(port, "GET", "/v1/services/leaderboards").status, 0);
  }
  ServeProcess again(dir, db.where);
  ASSERT_GT(again.Port(), 0);
  EXPECT_EQ(Board(again.Port(), a)["you"], (json{{"best", 12}, {"rank", 1}}));
  EXPECT_EQ(Board(again.Port(), b)["you"], (json{{"best", 9}, {"rank", 2}}));
}

// Two servers on one database, as behind a proxy: a player signed in on one is known
// to the other, and submissions for one player sent to both at once keep the
// highest.
TEST_F(ServeProcessesOnPostgres, TwoServersOnOneDatabaseAnswerEveryPlayerTheSame) {
  ServeProcess one(dir, db.where), two(dir, db.where);
  ASSERT_GT(one.Port(), 0);
  ASSERT_GT(two.Port(), 0);
  const std::string a = SignIn(one.Port()), b = SignIn(two.Port());
  ASSERT_EQ(a.size(), 64u);
  ASSERT_EQ(b.size(), 64u);
  ASSERT_EQ(Call(two.Port(), "POST", "/v1/services/scores", R"({"leaderboard":"BestScore","score":4})", a).status, 200);
  EXPECT_EQ(Board(one.Port(), a)["you"], (json{{"best", 4}, {"rank", 1}}));

  // Each server takes half of a rising run of scores for player b, all at once.
  constexpr int kEach = 30;
  std::vector<std::thread> senders;
  std::vector<int> refused(4, 0);
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      const int port = t % 2 ? one.Port() : two.Port();
      for (int i = 0; i < kEach; ++i) {
        const int score = i * 4 + t;
        const Reply r = Call(port, "POST", "/v1/services/scores",
                             json{{"leaderboard", "BestScore"}, {"score", score}}.dump(), b);
        if (r.status != 200 || r.body.value("best", -1) < score) ++refused[t];
      }
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(refused, (std::vector<int>{0, 0, 0, 0}));
  const json expected = {{"best", (kEach - 1) * 4 + 3}, {"rank", 1}};
  EXPECT_EQ(Board(one.Port(), b)["you"], expected);
  EXPECT_EQ(Board(two.Port(), b)["you"], expected);
  EXPECT_EQ(Board(two.Port(), a)["you"], (json{{"best", 4}, {"rank", 2}}));
  EXPECT_EQ(Board(one.Port(), a)["top"], Board(two.Port(), a)["top"]);
}

// A database that does not answer holds a request for the server's deadline at most: the
// answer is 503 with Retry-After, nothing is kept, and the server answers once it is back.
TEST_F(ServeProcessesOnPostgres, AStalledDatabaseIsAnswered503WithRetryAfter) {
  hmtest::ServeProcess server(HM_HOLLOWMERE, dir, {"--db", db.where, "--db-deadline", "0.3"});
  ASSERT_GT(server.Port(), 0) << server.Output();
  const std::string token = SignIn(server.Port());
  const std::string five = R"({"leaderboard":"BestScore","score":5})", nine = R"({"leaderboard":"BestScore","score":9})";
  ASSERT_EQ(Call(server.Port(), "POST", "/v1/services/scores", five, token).status, 200);
  // Held by another transaction, the table stalls every statement on it.
  PGconn* side = PQconnectdb(db.where.c_str());
  ASSERT_EQ(PQstatus(side), CONNECTION_OK);
  PQclear(PQexec(side, "BEGIN; LOCK TABLE scores IN ACCESS EXCLUSIVE MODE"));
  const Reply stalled = Call(server.Port(), "POST", "/v1/services/scores", nine, token);
  PQclear(PQexec(side, "ROLLBACK"));
  PQfinish(side);
  EXPECT_EQ(stalled.status, 503);
  EXPECT_EQ(stalled.retryAfter, "2");
  EXPECT_NE(stalled.body.value("error", "").find("database is unavailable"), std::string::npos) << stalled.body;
  EXPECT_EQ(Board(server.Port(), token)["you"], (json{{"best", 5}, {"rank", 1}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ServeProcessTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         hmtest::BackendName);

}  // namespace
}  // namespace hollowmere
#endif
