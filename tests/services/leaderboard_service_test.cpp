// The leaderboard service on 127.0.0.1, spoken to directly and through the game, on
// each storage (a SQLite file, a PostgreSQL database): tokens, best scores, refusals
// that change nothing, the screen with the caller's rank, and a server killed
// mid-session that loses nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "AllComponents.h"
#include "LeaderboardServer.h"
#include "LocalServer.h"
#include "Serve.h"
#include "ServeThread.h"
#include "Script.h"
#include "Session.h"
#include "ServiceCalls.h"
#include "Sha256.h"
#include "Storage.h"
#include "TestDatabase.h"
#include "core/Engine.h"
#include "kits/KitTrace.h"
#include "kits/services/OnlineGameServices.h"
#include "runtime/Runtime.h"
#include "scene/BuildList.h"
#include "web/WebClient.h"

namespace hollowmere {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Owns a fresh folder under /tmp for as long as it lives. Keep it as one named object: a copy's
// destructor would remove the folder while the other still uses it.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array rather than a
    // pointer to a literal. It returns that same array, whose text `path` copies before it goes
    // out of scope.
    char pattern[] = "/tmp/hm-leaderboard-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDir() {
    // The overload taking an error code keeps a failed removal from throwing out of a destructor,
    // which would end the whole test run.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A served folder naming one leaderboard, its scores kept in `where` (a SQLite file or
// a PostgreSQL URL).
ServeOptions ServiceIn(const fs::path& folder, const std::string& where) {
  // Each temporary stream closes at the end of its statement, so both files are complete on disk
  // before a server is started on the folder.
  std::ofstream(folder / "leaderboards.json") << R"({"leaderboards": ["BestScore"]})";
  std::ofstream(folder / "config.json") << "{}";
  ServeOptions o;
  o.folder = folder;
  // Just one of the two storage options is set: a PostgreSQL URL goes to `database`, anything else
  // is taken as the path of a SQLite file.
  if (IsPostgresUrl(where)) o.database = where;
  else o.scores = where;
  return o;
}

using hmtest::Backend;

// One service on a database of its own, on the test's backend.
struct Service1 {
  // The order of these members matters. The server is built last, from the database's location and
  // the folder's path, and destroyed first, before the folder and the database it was given go
  // away.
  hmtest::TestDatabase db;
  TempDir served;
  hmtest::ServeThread server;
  explicit Service1(Backend backend) : db(backend), server(ServiceIn(served.path, db.where)) {
    // gtest's ASSERT macros cannot be used in a constructor, so a database that failed to open is
    // recorded here as a failure and the test body still runs.
    EXPECT_TRUE(db.error.empty()) << db.error;
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(server.Port()); }
};

// Every case below runs on both storages; the PostgreSQL ones are skipped when the
// run has no cluster.
class OnEachStorage : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps gtest from running the body, so no Service1 is built on a cluster
    // that does not exist.
    if (GetParam() == Backend::Postgres && !std::getenv("HM_TEST_POSTGRES")) GTEST_SKIP() << hmtest::kNoPostgres;
  }
};
using LeaderboardService = OnEachStorage;
using LeaderboardThroughTheGame = OnEachStorage;

using servicecalls::Call;
using servicecalls::Reply;

// Makes a new player on each call and returns the token. The check is an EXPECT because ASSERT
// needs a function returning void; callers that rely on the token check its length or use it at
// once.
std::string SignIn(int port) {
  const Reply r = Call(port, "POST", "/v1/services/players", "{}");
  EXPECT_EQ(r.status, 201);
  return r.body.value("token", "");
}

// The status is left unchecked, since callers test refusals as well as successes through it.
Reply Submit(int port, const std::string& token, std::int64_t score, const std::string& board = "BestScore") {
  return Call(port, "POST", "/v1/services/scores", json{{"leaderboard", board}, {"score", score}}.dump(), token);
}

// Reads the first board, the one ServiceIn names. Without a token the request is anonymous and
// still has to be answered with 200.
json Board(int port, const std::string& token = {}) {
  const Reply r = Call(port, "GET", "/v1/services/leaderboards", {}, token);
  EXPECT_EQ(r.status, 200);
  return r.body["leaderboards"][0];
}

// Other tests look for a token's digest in the database by calling this same function, so it is
// first pinned to published SHA-256 values.
TEST(LeaderboardDigest, MatchesKnownValues) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Two blocks of padding.
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(LeaderboardDigest, RandomTextsAreHexOfTheAskedLengthAndNeverRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    // The argument counts bytes, each written as two hex digits: 32 bytes give the 64 characters
    // checked below.
    const auto text = RandomHex(32);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->size(), 64u);
    EXPECT_EQ(text->find_first_not_of("0123456789abcdef"), std::string::npos) << *text;
    // `insert` reports false for a text already in the set, which is how a repeat among the
    // hundred is caught.
    EXPECT_TRUE(seen.insert(*text).second) << *text;
  }
  EXPECT_EQ(RandomHex(0), "");
}

TEST_P(LeaderboardService, KeepsTheBestOfEachPlayerAndRanksThem) {
  Service1 s(GetParam());
  const int port = s.server.Port();
  const std::string a = SignIn(port), b = SignIn(port);
  ASSERT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);

  // The whole body is compared, so a field added to the answer fails here as surely as a wrong
  // value.
  EXPECT_EQ(Submit(port, a, 7).body, (json{{"leaderboard", "BestScore"}, {"best", 7}, {"rank", 1}}));
  EXPECT_EQ(Submit(port, b, 12).body["rank"], 1);
  // A lower score never replaces a higher one; an equal one keeps the earlier arrival first.
  const Reply lower = Submit(port, a, 3);
  EXPECT_EQ(lower.status, 200);
  EXPECT_EQ(lower.body["best"], 7);
  EXPECT_EQ(lower.body["rank"], 2);
  // Player a now equals b's 12, but b got there first, so a stays second.
  EXPECT_EQ(Submit(port, a, 12).body["rank"], 2);
  // 64-bit scores go through whole.
  EXPECT_EQ(Submit(port, a, INT64_MAX).body["best"], INT64_MAX);

  // Asked with b's token, so "you" describes b: a's last submission has put a on top and left b's
  // 12 in second place.
  const json board = Board(port, b);
  EXPECT_EQ(board["name"], "BestScore");
  ASSERT_EQ(board["top"].size(), 2u);
  EXPECT_EQ(board["top"][0]["score"], INT64_MAX);
  EXPECT_EQ(board["top"][1]["score"], 12);
  EXPECT_EQ(board["you"], (json{{"best", 12}, {"rank", 2}}));
  EXPECT_TRUE(Board(port)["you"].is_null());  // nobody asked
}

TEST_P(LeaderboardService, RefusesWhatItCannotTrustAndChangesNothing) {
  Service1 s(GetParam());
  const int port = s.server.Port();
  const std::string a = SignIn(port), b = SignIn(port);
  ASSERT_EQ(Submit(port, a, 5).status, 200);
  ASSERT_EQ(Submit(port, b, 9).status, 200);
  // It has the length and the alphabet of an issued token, so what is wrong with it is that no
  // player holds it, not its form.
  const std::string forged(64, 'a');
  struct Case {
    const char* what;
    std::string body, token;
    int status;
  } cases[] = {
      {"no token", R"({"leaderboard":"BestScore","score":50})", "", 401},
      {"a token nobody was given", R"({"leaderboard":"BestScore","score":50})", forged, 401},
      {"naming another player", R"({"leaderboard":"BestScore","score":50,"player":"Player 1"})", b, 400},
      {"unknown leaderboard", R"({"leaderboard":"Fastest","score":50})", a, 404},
      {"not JSON", "score=50", a, 400},
      {"not a record", "[50]", a, 400},
      {"no score", R"({"leaderboard":"BestScore"})", a, 400},
      {"a fraction", R"({"leaderboard":"BestScore","score":50.5})", a, 400},
      {"a text score", R"({"leaderboard":"BestScore","score":"50"})", a, 400},
      {"past 64 bits", R"({"leaderboard":"BestScore","score":9223372036854775808})", a, 400},
      {"oversized", R"({"leaderboard":"BestScore","score":50,"pad":")" + std::string(5000, 'x') + "\"}", a, 413},
  };
  // Each refusal must come with its own status and a JSON object holding "error". The cases that
  // carry a score of 50 would beat both stored bests (5 and 9), so one let through would show on
  // the board read at the end.
  for (const Case& c : cases) {
    const Reply r = Call(port, "POST", "/v1/services/scores", c.body, c.token);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_TRUE(r.body.is_object() && r.body.contains("error")) << c.what;
  }
  // Bodies refused with 400 and a reason that names the rule broken.
  const std::string score = "score is a whole number from 0 to 9223372036854775807";
  // These texts are compared whole with the service's answers, so rewording a message there means
  // changing it here too.
  const std::string name = "leaderboard is a name of 1 to 64 letters, digits, '_', '-' or '.'";
  const std::string record = "the body is {\"leaderboard\": name, \"score\": integer}, each once, and nothing else";
  // The bounds are tried from just outside: -9223372036854775809 is one below the smallest 64-bit
  // integer, 18446744073709551616 is 2 to the 64th, and the name of 65 letters is one too long.
  // 5e1 equals 50 but is not written as an integer, so it is refused. A repeated key must be
  // refused even though a plain parse into a json object would quietly keep a single value for it.
  const std::pair<std::string, std::string> malformed[] = {
      {R"({"leaderboard":"BestScore","score":-1})", score},
      {R"({"leaderboard":"BestScore","score":-9223372036854775808})", score},
      {R"({"leaderboard":"BestScore","score":-9223372036854775809})", score},
      {R"({"leaderboard":"BestScore","score":18446744073709551616})", score},
      {R"({"leaderboard":"BestScore","score":5e1})", score},
      {R"({"leaderboard":"BestScore","score":true})", score},
      {R"({"leaderboard":"BestScore","score":null})", score},
      {R"({"leaderboard":"BestScore","score":[50]})", score},
      {R"({"leaderboard":"","score":50})", name},
      {R"({"leaderboard":"Best Score","score":50})", name},
      {R"({"leaderboard":"BestScore\u0000","score":50})", name},
      {R"({"leaderboard":"BestScore'; DROP TABLE scores; --","score":50})", name},
      {R"({"leaderboard":"B\u00e9stScore","score":50})", name},
      {R"({"leaderboard":")" + std::string(65, 'B') + R"(","score":50})", name},
      {R"({"leaderboard":7,"score":50})", name},
      {R"({"leaderboard":"BestScore","score":1,"score":50})", record},
      {R"({"leaderboard":"Fastest","leaderboard":"BestScore","score":50})", record},
      {R"({"leaderboard":"BestScore","score":50)", record},
      {"", record},
  };
  // All of these go out with a's valid token, so a 400 speaks of the body and not of the caller.
  for (const auto& [body, why] : malformed) {
    const Reply r = Call(port, "POST", "/v1/services/scores", body, a);
    EXPECT_EQ(r.status, 400) << body;
    // `value` throws on anything but an object, so the type is tested first; an answer that is not
    // an object then fails as a mismatch instead of an exception.
    EXPECT_EQ(r.body.is_object() ? r.body.value("error", "") : "", why) << body;
  }
  // Reading the boards needs no token, but one that is sent has to be known: an unknown token gets
  // 401 rather than the anonymous view.
  EXPECT_EQ(Call(port, "GET", "/v1/services/leaderboards", {}, forged).status, 401);
  const json board = Board(port, a);
  ASSERT_EQ(board["top"].size(), 2u);
  EXPECT_EQ(board["top"][0]["score"], 9);
  // Both players are looked at because one refused body named Player 1 while carrying b's token:
  // neither a's 5 nor b's 9 may have moved.
  EXPECT_EQ(board["you"], (json{{"best", 5}, {"rank", 2}}));
  EXPECT_EQ(Board(port, b)["you"]["best"], 9);
}

TEST_P(LeaderboardService, KeepsOnlyADigestOfEachToken) {
  Service1 s(GetParam());
  const std::string token = SignIn(s.server.Port());
  // The server is stopped first, so nothing is writing to the database while it is read.
  s.server.Stop();
  // Everything the database holds, as bytes.
  std::string bytes;
  if (GetParam() == Backend::Sqlite) {
    // SQLite may keep recent writes in the -wal file until a checkpoint moves them into the main
    // one, so both are searched. The -wal file can be gone after a clean close, hence the test for
    // its existence.
    for (const char* file : {"leaderboard.db", "leaderboard.db-wal"})
      if (fs::exists(s.db.Folder() / file)) bytes += hmtest::ReadFileText((s.db.Folder() / file).string());
  } else {
    PGconn* c = PQconnectdb(s.db.where.c_str());
    // Casting a whole row to text puts all its columns into one string, so a token stored in some
    // other column of either table would be found too.
    PGresult* r = PQexec(c, "SELECT p::text FROM players p UNION ALL SELECT s::text FROM scores s");
    // The values belong to the result, so they are appended to `bytes` before PQclear frees them.
    for (int i = 0; i < PQntuples(r); ++i) bytes += PQgetvalue(r, i, 0);
    PQclear(r);
    PQfinish(c);
  }
  EXPECT_EQ(bytes.find(token), std::string::npos);
  // This also guards the check above it: had the read come back empty, the token would be absent
  // for the wrong reason, but the digest would be missing as well and the test would fail.
  EXPECT_NE(bytes.find(Sha256Hex(token)), std::string::npos);
}

TEST_P(LeaderboardService, AServerKilledMidSessionLosesNoStoredScore) {
  hmtest::TestDatabase database(GetParam());
  ASSERT_TRUE(database.error.empty()) << database.error;
  const std::string db = database.where;
  TempDir served;
  // Chosen before the fork, so that the child knows where to listen and the parent where to call.
  const int port = hmtest::UnusedPort();
  ASSERT_GT(port, 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child serves until it is killed; it never returns into the test.
    ServeOptions o = ServiceIn(served.path, db);
    o.port = port;
    o.handleSignals = false;
    // A bound on the child's life, in case an assertion ends the test before the kill is reached.
    o.stopAfterSeconds = 120;
    // The output goes to buffers of the child's own. Leaving through _exit skips the destructors
    // copied from the parent, which would otherwise remove the folder and database the parent is
    // still using.
    std::ostringstream out, err;
    ::_exit(Serve(o, out, err));
  }
  std::string token;
  // The child needs a moment before it listens. Calls that do not give 201 are retried up to 200
  // times, 10 ms apart, so at least two seconds are allowed, and the loop ends as soon as a token
  // arrives.
  for (int i = 0; i < 200 && token.empty(); ++i) {
    const Reply r = Call(port, "POST", "/v1/services/players", "{}");
    if (r.status == 201) token = r.body["token"];
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(token.empty());
  // The kill follows straight after this answer, so a score has to be stored durably by the time
  // its 200 is sent.
  EXPECT_EQ(Submit(port, token, 41).status, 200);
  ::kill(child, SIGKILL);
  // Waiting for the child makes sure it is gone before a second server opens the same database.
  // The status then shows that a signal ended it, not an early return from Serve.
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  // A new server on the same storage accepts the old token, so the player has survived along with
  // the score.
  hmtest::ServeThread again(ServiceIn(served.path, db));
  EXPECT_EQ(Board(again.Port(), token)["you"], (json{{"best", 41}, {"rank", 1}}));
}

// A submission still on its way when the screen is asked for: the screen's request
// waits for its answer, or it could overtake it and show the old best. The service
// here holds each submission a while, to give an early request the time to arrive.
TEST(GameServicesKit, TheScreenIsRequestedOnlyOnceTheSubmissionsBeforeItAreAnswered) {
  hmtest::LocalServer server;
  // The handlers run on the server's threads. This mutex guards the three counters, and `changed`
  // wakes a held submission when a screen request arrives.
  std::mutex m;
  std::condition_variable changed;
  int submitting = 0, screensDuringASubmission = 0, screens = 0;
  server.Routes().Post("/v1/services/players", [](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_content(json{{"player", "Player 1"}, {"token", std::string(64, 'c')}}.dump(), "application/json");
  });
  server.Routes().Post("/v1/services/scores", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(m);
    ++submitting;
    // Screens counted before this submission do not release it. The second submission starts with
    // one already seen and waits for another. When the kit keeps its order none comes, and the
    // submission is answered after the full 300 ms; waiting frees the mutex, so an early screen
    // request can get in and be counted.
    const int seen = screens;
    changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return screens != seen || server.Stopping(); });
    --submitting;
    res.set_content(json{{"leaderboard", "BestScore"}, {"best", 3}, {"rank", 1}}.dump(), "application/json");
  });
  server.Routes().Get("/v1/services/leaderboards", [&](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard lock(m);
      ++screens;
      // A submission still held here means the screen request overtook it.
      if (submitting > 0) ++screensDuringASubmission;
    }
    changed.notify_all();
    res.set_content(json{{"leaderboards", json::array()}}.dump(), "application/json");
  });
  server.Start();

  std::unique_ptr<hm::Engine> engine = hm::MakeEngine({});
  auto& kit = engine->InstalledKit<hm::OnlineGameServices>();
  kit.Configure({"http://127.0.0.1:" + std::to_string(server.Port()), ""});
  // All five calls are made before the first poll, so the kit has to keep the order itself:
  // sign-in, 3, screen, 2, screen.
  kit.SignIn(nullptr);
  kit.SubmitScore(3, "BestScore", nullptr);
  kit.ShowLeaderboards();
  kit.SubmitScore(2, "BestScore", nullptr);
  kit.ShowLeaderboards();
  // The loop ends either because the kit is done or because a minute has passed; the assertion
  // after it tells the two apart.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (kit.Busy() && std::chrono::steady_clock::now() < deadline) {
    hm::WebClient::Of(*engine).Poll(20);
    engine->Frame();
  }
  ASSERT_FALSE(kit.Busy());
  std::lock_guard lock(m);
  EXPECT_EQ(screens, 2);
  EXPECT_EQ(screensDuringASubmission, 0);
}

// A second sign-in asked while one is under way (a menu left and opened again before
// the answer) joins it rather than making a second player; after a failed one it
// tries afresh.
TEST(GameServicesKit, ASignInUnderWayIsJoinedAndAFailedOneTriedAfresh) {
  hmtest::LocalServer server;
  std::atomic<int> signIns{0};
  std::atomic<bool> refuse{false};
  server.Routes().Post("/v1/services/players", [&](const httplib::Request&, httplib::Response& res) {
    // Refused requests are counted too, so the number in a player's name tells which request made
    // that player.
    const int n = ++signIns;
    // `exchange` clears the flag as it reads it, so setting it once refuses exactly one request.
    if (refuse.exchange(false)) {
      res.status = 503;
      return;
    }
    res.status = 201;
    // The token differs with each request: 64 times 'b' for the first, 'd' for the third.
    res.set_content(json{{"player", "Player " + std::to_string(n)}, {"token", std::string(64, 'a' + n)}}.dump(),
                    "application/json");
  });
  server.Start();
  struct Game {
    // `kit` refers into the engine, so the engine has to be declared, and so built, before it.
    std::unique_ptr<hm::Engine> engine = hm::MakeEngine({});
    hm::OnlineGameServices& kit = engine->InstalledKit<hm::OnlineGameServices>();
    std::vector<int> done;  // 1 ok, 0 failed, in the order the completions ran
    void SignInTwice() {
      // Both requests are made before any polling, so the second finds the first still under way.
      // The completions hold `this`, so the Game must stay where it is until they have run.
      for (int i = 0; i < 2; ++i) kit.SignIn([this](bool ok) { done.push_back(ok); });
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (kit.Busy() && std::chrono::steady_clock::now() < deadline) {
        hm::WebClient::Of(*engine).Poll(20);
        engine->Frame();
      }
      EXPECT_FALSE(kit.Busy());
    }
  };
  const std::string address = "http://127.0.0.1:" + std::to_string(server.Port());

  Game joined;
  joined.kit.Configure({address, ""});
  joined.SignInTwice();
  EXPECT_EQ(joined.done, (std::vector<int>{1, 1}));
  EXPECT_EQ(signIns, 1);
  // Signed in: asking again makes no request, and the player stays.
  joined.SignInTwice();
  // The completions still run for a player already signed in, two more successes, while the
  // request count stays at one.
  EXPECT_EQ(joined.done, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(signIns, 1);
  EXPECT_EQ(joined.kit.PlayerName(), "Player 1");

  // The first refused: the one that waited for it asks afresh.
  refuse = true;
  Game retried;
  retried.kit.Configure({address, ""});
  retried.SignInTwice();
  // Request 2 gets the 503 and fails the first completion. The one that waited then sends request
  // 3, which succeeds, so the count reaches three and the player is Player 3.
  EXPECT_EQ(retried.done, (std::vector<int>{0, 1}));
  EXPECT_EQ(signIns, 3);
  EXPECT_EQ(retried.kit.PlayerName(), "Player 3");
}

// The shipped content in an engine whose game services talk to `address`.
struct Launch {
  // The session is built on the engine, so it is declared after it and destroyed before it.
  std::unique_ptr<hm::Engine> engine;
  std::unique_ptr<Session> session;

  Launch(const fs::path& data, const std::string& address) {
    hm::RuntimeOptions options;
    options.dataFolder = data;
    engine = hm::MakeEngine(options);
    std::vector<hm::SceneError> errors;
    engine->SetBuildList(hm::MakeBuildList(fs::path(HM_SOURCE_DIR) / "content", AllComponents(), errors));
    EXPECT_TRUE(errors.empty());
    auto& kit = engine->InstalledKit<hm::OnlineGameServices>();
    // Replaces the address alone and hands back the player file the kit already had, so the
    // sign-in stays in this launch's data folder. It comes before scene 0 is loaded, because the
    // game signs in from there without the test asking.
    kit.Configure({address, kit.Settings().playerFile});
    engine->LoadScene(0);
    engine->Frame();
    session = std::make_unique<Session>(*engine, AllComponents());
  }
  hm::OnlineGameServices& Kit() { return engine->InstalledKit<hm::OnlineGameServices>(); }
  // Runs one line of the session's script language and fails the test if it does not parse or its
  // command does not succeed. The ASSERT leaves this function, not the test that called it.
  void Run(const std::string& line) {
    // There are two layers to check: the result fails on a line that cannot be parsed, and the
    // optional inside it may hold no command. Both count as failures, and `**c` below relies on
    // both having been checked.
    const hm::Result<std::optional<Command>> c = ParseLine(line, 1);
    ASSERT_TRUE(c && *c) << line << ": " << c.Why();
    const auto r = session->Execute(**c);
    EXPECT_TRUE(r.ok) << line << ": " << r.message;
  }
  // Frames until the kit has nothing under way: a generous bound of wall-clock time,
  // as a loaded machine may answer slowly.
  void Settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Kit().Busy() && std::chrono::steady_clock::now() < deadline) {
      hm::WebClient::Of(*engine).Poll(20);
      engine->Frame();
    }
    EXPECT_FALSE(Kit().Busy());
  }
  std::string Look() { return session->Look(); }
  // Searches the trace of the whole launch for a part of a line, so it proves that something
  // happened but not when or how often.
  bool Traced(const std::string& text) {
    for (const auto& l : hm::KitTrace::Of(*engine).Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_P(LeaderboardThroughTheGame, ACheckpointIsPostedByTheNextTapAndShownWithItsRank) {
  Service1 s(GetParam());
  TempDir one, two;
  {
    Launch first(one.path, s.Base());
    first.Run("seconds 0.2");
    first.Settle();
    EXPECT_TRUE(first.Traced("[services] signed in as \"Player 1\""));
    EXPECT_TRUE(first.Traced("[services] submit 0 to \"BestScore\": ok, best 0, rank 1"));
    EXPECT_TRUE(fs::exists(one.path / "services-player.json"));
    // The token lets whoever holds it post as this player: for this user's eyes alone.
    EXPECT_EQ(fs::status(one.path / "services-player.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    first.Run("click playButton");
    first.Run("frames 1");
    first.Run("enter checkpoint2");
    first.Run("expect save Cups 2");
    first.Run("click pauseButton");
    first.Run("click menuButton");
    first.Run("frames 1");
    // Going back to the menu and opening the leaderboard is what sends the 2 saved at the
    // checkpoint; the screen must then already count it.
    first.Run("call leaderboard MyLEaderBoard.ShowLeaderboard");
    first.Run("seconds 0.2");
    first.Settle();
    EXPECT_NE(first.Look().find("leaderboardsScreen: leaderboards BestScore: 1. \"Player 1\" 2; you: best 2, rank 1"),
              std::string::npos)
        << first.Look();
    // The menu was started twice in this launch, but the player signed in once.
    EXPECT_EQ(first.Kit().RequestCounts().signInRequests, 1);
  }
  {
    // A second player on another data folder, with a better best.
    Launch other(two.path, s.Base());
    other.Run("seconds 0.2");
    other.Settle();
    // Submitted straight through the kit, without playing for it. The screen asked for next has to
    // wait for this answer to show 5.
    other.Kit().SubmitScore(5, "BestScore", nullptr);
    other.Run("call leaderboard MyLEaderBoard.ShowLeaderboard");
    other.Run("seconds 0.2");
    other.Settle();
    EXPECT_NE(other.Look().find("1. \"Player 2\" 5, 2. \"Player 1\" 2; you: best 5, rank 1"), std::string::npos)
        << other.Look();
  }
  {
    // The first player's next launch: signed in already, no sign-in asked; its best stays its own.
    Launch again(one.path, s.Base());
    again.Run("seconds 0.2");
    again.Settle();
    EXPECT_EQ(again.Kit().RequestCounts().signInRequests, 0);
    EXPECT_TRUE(again.Traced("[services] signed in already as \"Player 1\""));
    // The 2 comes from the save in the first player's data folder. It ranks second now because
    // Player 2 holds 5.
    EXPECT_TRUE(again.Traced("[services] submit 2 to \"BestScore\": ok, best 2, rank 2"));
  }
}

TEST_P(LeaderboardThroughTheGame, AServiceGoneFailsInsideTheKitAndTheTokenIsNeverTraced) {
  TempDir data;
  std::string base;
  {
    Service1 s(GetParam());
    base = s.Base();
    Launch first(data.path, base);
    first.Run("seconds 0.2");
    first.Settle();
    ASSERT_TRUE(first.Kit().IsSignedIn());
    // The game stays signed in while its service disappears, so the submission and the screen that
    // follow both fail for want of an answer.
    s.server.Stop();
    first.Run("call leaderboard MyLEaderBoard.ShowLeaderboard");
    first.Run("seconds 0.2");
    first.Settle();
    EXPECT_TRUE(first.Traced("[services] submit 0 to \"BestScore\" failed: no answer from the service"));
    EXPECT_NE(first.Look().find("leaderboardsScreen: leaderboards unavailable: no answer from the service"),
              std::string::npos);
    first.Run("expect no-log-errors");
    // The token never reaches the trace.
    const std::string kept = hmtest::ReadFileText((data.path / "services-player.json").string());
    // The token is taken from the kept file, and then each trace line of the launch is searched
    // for it, the failed requests included.
    const std::string token = json::parse(kept)["token"];
    for (const auto& l : hm::KitTrace::Of(*first.engine).Lines()) EXPECT_EQ(l.find(token), std::string::npos) << l;
  }
}

// A server that lost its players (a new database) refuses the kept token: the kit
// forgets it, here and in the data folder, and the menu's next start signs in afresh.
TEST_P(LeaderboardThroughTheGame, APlayerTheServiceLostSignsInAfreshAtTheNextStart) {
  TempDir data;
  {
    Service1 before(GetParam());
    Launch first(data.path, before.Base());
    first.Run("seconds 0.2");
    first.Settle();
    ASSERT_TRUE(first.Kit().IsSignedIn());
  }
  Service1 after(GetParam());
  // Taking the name Player 1 on the new database makes the game's later sign-in visible as Player
  // 2.
  ASSERT_EQ(SignIn(after.server.Port()).size(), 64u);  // someone else is Player 1 here
  Launch again(data.path, after.Base());
  again.Run("seconds 0.2");
  again.Settle();
  // At launch the kit goes by its kept file and reports the old player; it learns that the service
  // has no such player from the 401 to its first submission.
  EXPECT_TRUE(again.Traced("[services] signed in already as \"Player 1\""));
  EXPECT_TRUE(again.Traced("[services] submit 0 to \"BestScore\" failed: refused with status 401"));
  EXPECT_TRUE(again.Traced("[services] the service does not know this player: signing in afresh at the next start"));
  EXPECT_FALSE(again.Kit().IsSignedIn());
  EXPECT_FALSE(fs::exists(data.path / "services-player.json"));
  // Playing and returning starts the menu again, which is when the fresh sign-in is due.
  again.Run("click playButton");
  again.Run("frames 1");
  again.Run("click pauseButton");
  again.Run("click menuButton");
  again.Run("frames 1");
  again.Run("seconds 0.2");
  again.Settle();
  EXPECT_TRUE(again.Traced("[services] signed in as \"Player 2\""));
  // The other player on this database never submitted a score, so a best of 0 ranks first.
  EXPECT_TRUE(again.Traced("[services] submit 0 to \"BestScore\": ok, best 0, rank 1"));
  const json kept = json::parse(hmtest::ReadFileText((data.path / "services-player.json").string()));
  EXPECT_EQ(kept["player"], "Player 2");
}

// The kits' activity (adverts, sign-in, submissions, the screen) is the kit trace's;
// the game's log holds only what the components write, here the offline remote
// switches' one line.
TEST(LeaderboardOffline, KitActivityIsTracedApartFromTheGamesLog) {
  TempDir data;
  Launch game(data.path, "");
  game.Run("click shopButton");
  game.Run("ads ready");
  game.Run("click rewardCoinsButton");
  game.Run("ads complete");
  game.Run("click closeShop");
  game.Run("call leaderboard MyLEaderBoard.ShowLeaderboard");
  game.Run("seconds 0.2");
  game.Settle();
  std::vector<std::string> log;
  for (const auto& l : game.engine->GetLog().Lines()) log.push_back(l.text);
  // The whole log is compared, so one line of kit activity straying into it fails the test.
  EXPECT_EQ(log, (std::vector<std::string>{"no ser"}));
  for (const char* line : {"[ads] show rewarded video", "[ads] rewarded video watched to the end",
                           "[services] sign-in requested", "[services] submit 0 to \"BestScore\" failed: offline",
                           "[services] leaderboards screen shown: leaderboards unavailable: offline"})
    EXPECT_TRUE(game.Traced(line)) << line;
}

// LeaderboardService and LeaderboardThroughTheGame are two names for one fixture class, but gtest
// treats them as separate suites. Each needs its own instantiation, or none of its cases would
// run.
INSTANTIATE_TEST_SUITE_P(Backends, LeaderboardService, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         hmtest::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, LeaderboardThroughTheGame, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         hmtest::BackendName);

}  // namespace
}  // namespace hollowmere
