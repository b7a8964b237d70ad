// `hollowmere serve DIR` hosting the leaderboard service beside the configuration, on
// one port: where the scores are kept, what is never served as a file, the request
// size limit of the whole server, and the folder's faults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "Serve.h"
#include "TestDatabase.h"

namespace hollowmere {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs Serve on a thread inside the test process, talks to it over HTTP on a port the system
// picks, and judges it by its replies, its exit code and what it printed. Start launches the
// thread and waits for the listening callback to store the port; Stop raises the shared flag,
// joins the thread and hands back the code. The tests read the printed log only after Stop,
// because the server thread writes to the same plain string streams. The table of faults at the
// end calls Serve directly, since a refusal returns by itself.
class ServeLeaderboard : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hm-serve-scores-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array, not a string
    // literal.
    dir = ::mkdtemp(pattern);
    fs::create_directories(dir / "served");
    Write("served/config.json", R"({"isPassedReview2": true})");
    Write("served/leaderboards.json", R"({"leaderboards": ["BestScore"]})");
  }
  void TearDown() override {
    // The server goes first: its thread uses this folder and the fixture's members, and destroying
    // a std::thread that is still joinable ends the process.
    Stop();
    std::error_code ec;
    // With an error code passed, a failed cleanup is ignored instead of throwing out of TearDown.
    fs::remove_all(dir, ec);
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  // Scores in `where`: a postgresql:// URL (--db) or a file (--scores); the default
  // file when none.
  void Start(std::optional<std::string> where = std::nullopt) {
    ServeOptions o;
    o.folder = dir / "served";
    // Port 0 asks the system for a free port, so test runs side by side do not collide; the
    // callback below reports which one it was.
    o.port = 0;
    // rfind from position 0 can match only at the very start, which makes this a prefix test.
    if (where && where->rfind("postgresql://", 0) == 0) o.database = where;
    else if (where) o.scores = *where;
    o.stop = &stop;
    o.handleSignals = false;
    o.stopAfterSeconds = 120;
    o.listening = [this](int p) { port = p; };
    // The options are copied into the thread because Start returns while Serve is still running;
    // the code and both streams are reached through the fixture, which outlives the thread.
    thread = std::thread([this, o] { code = Serve(o, out, err); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The wait ends when the port is known, when Serve has returned early and replaced the -1, or
    // after 30 seconds; only the first passes the check below.
    while (port == 0 && code == -1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(port.load(), 0) << err.str();
  }
  int Stop() {
    stop = true;
    // The joinable check lets a test call Stop itself and TearDown call it again: the second call
    // just returns the same code.
    if (thread.joinable()) thread.join();
    return code;
  }
  httplib::Result Post(const std::string& path, const std::string& body, const std::string& token = {}) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(20);
    httplib::Headers headers;
    // An empty token sends no Authorization header at all, rather than an empty one.
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return c.Post(path.c_str(), headers, body, "application/json");
  }
  httplib::Result Get(const std::string& path, const std::string& token = {}) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(20);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return c.Get(path.c_str(), headers);
  }
  std::string SignIn() {
    auto r = Post("/v1/services/players", "{}");
    EXPECT_TRUE(r && r->status == 201);
    return r ? json::parse(r->body, nullptr, false).value("token", "") : "";
  }
  json You(const std::string& token) {
    auto r = Get("/v1/services/leaderboards", token);
    EXPECT_TRUE(r && r->status == 200);
    // Index 0 is BestScore, the only name SetUp puts in the list.
    return r ? json::parse(r->body, nullptr, false)["leaderboards"][0]["you"] : json();
  }

  fs::path dir;
  std::atomic<bool> stop{false};
  std::atomic<int> port{0};
  // -1 means that Serve has not returned yet.
  std::atomic<int> code{-1};
  std::ostringstream out, err;
  std::thread thread;
};

TEST_F(ServeLeaderboard, HostsTheServiceBesideTheConfigurationAndKeepsScoresInTheFolder) {
  Start();
  auto config = Post("/v1/config", "{}");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->status, 200);
  const std::string token = SignIn();
  ASSERT_EQ(token.size(), 64u);
  auto stored = Post("/v1/services/scores", R"({"leaderboard": "BestScore", "score": 6})", token);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 200);
  EXPECT_TRUE(fs::exists(dir / "served" / "leaderboard.db"));

  // The database holds every token's digest: it is never a served file, however named.
  for (const char* path : {"/leaderboard.db", "/leaderboard.db-wal", "/leaderboard.db-shm", "/./leaderboard.db",
                           "//leaderboard.db", "/%6ceaderboard.db", "/icons/../leaderboard.db"}) {
    // The spellings cover the side files SQLite keeps next to a database, dot segments, a doubled
    // slash and an escaped letter: %6c is "l".
    auto r = Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    // A SQLite file begins with the text "SQLite format 3", so this would catch its contents in
    // the body.
    EXPECT_EQ(r->body.find("SQLite"), std::string::npos) << path;
  }
  // A neighbour in the same folder is still served, so the 404s above are not a refusal of every
  // file.
  EXPECT_EQ(Get("/leaderboards.json")->status, 200);

  // One limit for the whole server: nothing past it reaches a handler or is stored.
  const std::string oversized =
      R"({"leaderboard": "BestScore", "score": 99, "pad": ")" + std::string(70 * 1024, 'x') + "\"}";
  for (const char* path : {"/v1/services/scores", "/v1/config", "/v1/services/players"}) {
    auto r = Post(path, oversized, token);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 413) << path;
  }
  // The oversized body carried a score of 99; a best of 6 shows it was not stored.
  EXPECT_EQ(You(token), (json{{"best", 6}, {"rank", 1}}));

  // Joining the thread first makes the log complete and unshared before it is read.
  EXPECT_EQ(Stop(), 0);
  const std::string log = out.str();
  EXPECT_NE(log.find("leaderboards BestScore, scores kept in " + (dir / "served" / "leaderboard.db").string()),
            std::string::npos)
      << log;
  for (const char* line : {"\nPOST /v1/services/players 201\n", "\nPOST /v1/services/scores 200\n",
                           "\nGET /v1/services/leaderboards 200\n", "\nPOST /v1/services/scores 413\n",
                           "\nPOST /v1/config 413\n", "\nGET /leaderboard.db 404\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  // The token never reaches the log.
  EXPECT_EQ(log.find(token), std::string::npos);
}

class ServeLeaderboardOn : public ServeLeaderboard, public ::testing::WithParamInterface<hmtest::Backend> {};

TEST_P(ServeLeaderboardOn, ScoresKeptInAChosenDatabaseOutliveTheServer) {
  hmtest::TestDatabase db(GetParam());
  HM_NEED_DATABASE(db);
  Start(db.where);
  const std::string token = SignIn();
  ASSERT_EQ(Post("/v1/services/scores", R"({"leaderboard": "BestScore", "score": 8})", token)->status, 200);
  EXPECT_EQ(Stop(), 0);
  EXPECT_FALSE(fs::exists(dir / "served" / "leaderboard.db"));
  // SQLite is reported by its path, PostgreSQL by a description with the start of the database's
  // name, not by the URL.
  const std::string where = GetParam() == hmtest::Backend::Sqlite ? db.where : "PostgreSQL database hm_test_";
  EXPECT_NE(out.str().find("leaderboards BestScore, scores kept in " + where), std::string::npos) << out.str();

  // All three must be reset before a second Start: a raised flag would tell the new server to
  // stop, and an old port or code would end the wait before it listens. The streams are kept, so
  // its output is appended.
  stop = false;
  port = 0;
  code = -1;
  Start(db.where);
  // Both the token and the score come from the database here, as the second server was sent
  // neither sign-in nor submission.
  EXPECT_EQ(You(token), (json{{"best", 8}, {"rank", 1}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ServeLeaderboardOn, ::testing::Values(hmtest::Backend::Sqlite, hmtest::Backend::Postgres),
                         hmtest::BackendName);

TEST_F(ServeLeaderboard, AFolderWithoutLeaderboardsServesTheConfigurationAlone) {
  fs::remove(dir / "served" / "leaderboards.json");
  Start();
  EXPECT_EQ(Post("/v1/config", "{}")->status, 200);
  EXPECT_EQ(Post("/v1/services/players", "{}")->status, 404);
  EXPECT_EQ(Stop(), 0);
  EXPECT_FALSE(fs::exists(dir / "served" / "leaderboard.db"));
  EXPECT_NE(out.str().find("no leaderboards.json: no leaderboard service"), std::string::npos) << out.str();
}

TEST_F(ServeLeaderboard, RefusesToStartOnAFaultyListOrAnUnopenableDatabase) {
  // An empty `names` means no leaderboards.json; `error` is a fragment looked for in the error
  // output. `database` comes last with a default so that rows without one can leave it out.
  struct Case {
    const char* what;
    std::string names;
    std::optional<fs::path> scores;
    std::string error;
    std::optional<std::string> database = std::nullopt;
  } cases[] = {
      {"not a list", R"({"leaderboards": "BestScore"})", std::nullopt, "leaderboards.json: expected"},
      {"a name twice", R"({"leaderboards": ["A", "A"]})", std::nullopt, "\"A\" is named twice"},
      {"a name with a blank", R"({"leaderboards": ["Best Score"]})", std::nullopt,
       "a leaderboard name is 1 to 64 letters, digits"},
      {"a database in a missing folder", R"({"leaderboards": ["A"]})", dir / "missing" / "scores.db",
       "cannot open the leaderboard database"},
      {"a database but no leaderboards", "", dir / "scores.db", "--scores needs the leaderboards named in"},
      {"a PostgreSQL database but no leaderboards", "", std::nullopt, "--db needs the leaderboards named in",
       "postgresql:///scores?host=" + dir.string()},
      {"--db not a URL", R"({"leaderboards": ["A"]})", std::nullopt, "--db takes a postgresql:// URL", "scores.db"},
      {"both a file and a database", R"({"leaderboards": ["A"]})", dir / "scores.db", "give one",
       "postgresql:///scores?host=" + dir.string()},
      // No server listens in the test's own folder.
      {"a database nobody serves", R"({"leaderboards": ["A"]})", std::nullopt,
       "PostgreSQL database scores on " + dir.string() + ": cannot connect", "postgresql:///scores?host=" + dir.string()},
  };
  for (const Case& c : cases) {
    // Removing a file that is already gone is no error, so two such rows may follow each other; a
    // later row with names writes it again.
    if (c.names.empty()) fs::remove(dir / "served" / "leaderboards.json");
    else Write("served/leaderboards.json", c.names);
    ServeOptions o;
    o.folder = dir / "served";
    o.port = 0;
    o.scores = c.scores;
    o.database = c.database;
    o.handleSignals = false;
    std::ostringstream said, errors;
    // Called on the test's own thread with no stop flag, so each row relies on Serve returning 2
    // before it begins to serve.
    EXPECT_EQ(Serve(o, said, errors), 2) << c.what;
    EXPECT_NE(errors.str().find(c.error), std::string::npos) << c.what << ": " << errors.str();
    EXPECT_EQ(said.str().find("serving"), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace hollowmere
