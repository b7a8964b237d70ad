// The embedded remote configuration kit against a server on 127.0.0.1: the connection
// test (a probe on the web client that a sequence awaits, never a wait on the main
// thread), sign-in, fetch origins, the cache and typed reads.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "LocalServer.h"
#include "ManyMembers.h"
#include "TempFolder.h"
#include "core/Engine.h"
#include "kits/remote/OnlineRemoteConfig.h"
#include "web/DataFolder.h"
#include "web/WebClient.h"

namespace hm {
namespace {

using hmtest::LocalServer;

// Each case builds its own engine, so the in-flight count and the trace start empty. The cases
// that never reach the network still report failure through the task, on a later frame, so a
// caller can await them all in the same way.
TEST(OnlineRemoteConfig, TheConnectionTestIsARequestTheCallerAwaits) {
  LocalServer plain;
  plain.Start();
  // HM_TEST_SOURCE has to expand to a string literal, because the path is joined to it by literal
  // concatenation at compile time.
  const std::string data = HM_TEST_SOURCE "/platform/web/data/";
  LocalServer tls(data + "test-cert.pem", data + "test-key.pem");
  tls.Start();
  struct Case {
    std::string what, address;
    bool networkDown, reachable;
    std::string errorHas;
    bool onTheNetwork;  // a probe under way right after the call
  };
  const Case cases[] = {
      {"a server listening", plain.Url(""), false, true, "", true},
      {"an untrusted certificate still answers: nothing is trusted or sent", tls.Url(""), false, true, "", true},
      {"nothing listening", "http://127.0.0.1:" + std::to_string(hmtest::UnusedPort()), false, false, "127.0.0.1",
       true},
      {"no address", "", false, false, "offline", false},
      {"the network down", plain.Url(""), true, false, "network is down", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    std::vector<std::string> trace;
    WebClient& web = WebClient::Of(engine);
    // The line is copied into a string, because the view does not keep its characters alive after
    // the callback returns.
    web.trace = [&](std::string_view line) { trace.emplace_back(line); };
    web.SetNetworkDown(c.networkDown);
    // The engine takes ownership and files the kit under the RemoteConfig interface; the test
    // keeps the concrete type.
    OnlineRemoteConfig& kit = engine.InstallKit<RemoteConfig>(std::make_unique<OnlineRemoteConfig>(engine));
    kit.Configure({c.address, "hollowmere", "test"});

    ServiceTask test = kit.CheckInternetConnectionAsync();
    EXPECT_FALSE(test.Done()) << "it completes on a later frame";
    EXPECT_EQ(web.InFlight(), c.onTheNetwork ? 1u : 0u);
    // Poll moves the web client on and Frame lets the engine carry its sequences on, so the loop
    // needs both. The limit of 1000 turns makes a task that never ends fail the assertion below
    // instead of hanging the run.
    for (int i = 0; i < 1000 && !test.Done(); ++i) {
      web.Poll(10);
      engine.Frame();
    }
    ASSERT_TRUE(test.Done());
    EXPECT_EQ(test.Failed(), !c.reachable) << test.Why();
    EXPECT_NE(test.Why().find(c.errorHas), std::string::npos) << test.Why();
    EXPECT_EQ(web.InFlight(), 0u);
    if (c.onTheNetwork) {
      ASSERT_EQ(trace.size(), 1u);
      // rfind with position 0 can match only at index 0, so this is a prefix test. A reachable
      // server gives one line of the form CONNECT, the address, an arrow and "connected"; for a
      // refused connection only the ending differs.
      EXPECT_EQ(trace[0].rfind("CONNECT " + c.address + " -> ", 0), 0u) << trace[0];
      EXPECT_EQ(trace[0].ends_with(" -> connected"), c.reachable) << trace[0];
    }
  }
}

// The returned task is destroyed at the closing brace of its own small block, before anything has
// been polled. The answer therefore arrives when no caller holds the task, and the step has to
// finish without touching it.
TEST(OnlineRemoteConfig, AStepWhoseTaskIsGoneCompletesQuietly) {
  LocalServer server;
  server.Routes().Post("/v1/players", [](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_content(R"({"playerId": "0123456789abcdef0123456789abcdef"})", "application/json");
  });
  server.Start();
  Engine engine;
  OnlineRemoteConfig& kit = engine.InstallKit<RemoteConfig>(std::make_unique<OnlineRemoteConfig>(engine));
  kit.Configure({server.Url(""), "hollowmere", "test"});
  { ServiceTask dropped = kit.SignInAnonymouslyAsync(); }
  // With the task gone there is no Done() to ask, so Busy() is the only sign that the step has
  // ended.
  for (int i = 0; i < 1000 && kit.Busy(); ++i) {
    WebClient::Of(engine).Poll(10);
    engine.Frame();
  }
  EXPECT_EQ(kit.Busy(), 0u);
  EXPECT_TRUE(kit.IsSignedIn()) << "the step itself still ends";
}

// The protocol's two endpoints, each answering what the test set last.
class ConfigServer {
 public:
  // The handlers capture this and read the current status and body at each request, so one running
  // server can play a whole series of answers. Routes are registered before Start.
  ConfigServer() {
    server.Routes().Post("/v1/players", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(m);
      res.status = playerStatus;
      res.set_content(playerBody, "application/json");
    });
    server.Routes().Post("/v1/config", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(m);
      res.status = configStatus;
      res.set_content(configBody, "application/json");
    });
    server.Start();
  }
  // Status and body change under one lock, so a request sees a pair from the same call. The answer
  // stays in force until the next call, so set it before starting the fetch it is meant for.
  void Config(int status, std::string body) {
    std::lock_guard lock(m);
    configStatus = status;
    configBody = std::move(body);
  }
  void Player(int status, std::string body) {
    std::lock_guard lock(m);
    playerStatus = status;
    playerBody = std::move(body);
  }
  std::string Url() const { return server.Url(""); }

 private:
  LocalServer server;
  std::mutex m;
  // Untouched, the config endpoint gives a good answer with no settings. playerBody starts empty,
  // so a test that wants a successful sign-in calls Player first.
  int configStatus = 200, playerStatus = 201;
  std::string configBody = R"({"settings": {}})", playerBody;
};

// One launch of the game: an engine on the data folder with the kit pointed at the server.
struct Launch {
  // The member initialisers have already installed the kit when this body runs, so the kit learns
  // its data folder and address only now. Start no operation on it before the constructor ends.
  Launch(const std::filesystem::path& data, const std::string& address) {
    DataFolder::Of(engine).SetPath(data.string());
    kit.Configure({address, "hollowmere", "test"});
  }
  // Drives the engine until the kit has no step under way. An ASSERT in a helper leaves only the
  // helper, not the test that called it, which is why callers that hold a task check Done() or
  // Failed() themselves.
  void Settle() {
    for (int i = 0; i < 1000 && kit.Busy(); ++i) {
      WebClient::Of(engine).Poll(10);
      engine.Frame();
    }
    ASSERT_EQ(kit.Busy(), 0u);
  }
  Engine engine;
  // Must stay declared after engine: members are initialised in order of declaration, and this
  // initialiser uses the engine.
  OnlineRemoteConfig& kit = engine.InstallKit<RemoteConfig>(std::make_unique<OnlineRemoteConfig>(engine));
};

// One launch runs through all the steps in order, and each step relies on the cache the earlier
// ones left, so they can't be reordered freely. Later launches on the same folder then show what
// survives on disk.
TEST(OnlineRemoteConfig, FetchOriginsFollowTheServerAndTheLastGoodAnswer) {
  ConfigServer server;
  test::TempFolder data("hm-remote");
  Launch game(data.path(), server.Url());
  std::vector<ConfigOrigin> current, older;
  game.kit.AttachFetchCompleted([&](const ConfigResponse& r) { current.push_back(r.origin); });
  game.kit.AttachOlderFetchCompleted([&](const ConfigResponse& r) { older.push_back(r.origin); });
  // The text alone is 1,048,576 characters and the JSON around it adds 30, so the body is just
  // past the limit. It is otherwise well formed, so only its size can cause the refusal.
  const std::string big = R"({"settings": {"JsonText": ")" + std::string(1u << 20, 'x') + R"("}})";
  struct Step {
    std::string what;
    int status;
    std::string body;
    ConfigOrigin origin;
    bool shown;
    std::int32_t interval;
  };
  // The first answer fills the cache with true and 45, and the five bad ones after it must leave
  // both alone. The 500 carries valid empty settings, which would reset the reads if the status
  // were ignored. The newer good answer lacks IsShowMoreGames, so that read drops to its default:
  // answers replace the cache, they are not merged into it.
  const Step steps[] = {
      {"a good answer", 200, R"({"settings": {"IsShowMoreGames": true, "AdsIntervalTime": 45}})", ConfigOrigin::Remote,
       true, 45},
      {"a server error: the cached answer", 500, R"({"settings": {}})", ConfigOrigin::Cached, true, 45},
      {"not JSON", 200, "{", ConfigOrigin::Cached, true, 45},
      {"no settings object", 200, R"({"settings": 5})", ConfigOrigin::Cached, true, 45},
      {"settings in a list", 200, R"([{"settings": {}}])", ConfigOrigin::Cached, true, 45},
      {"past 1 MiB", 200, big, ConfigOrigin::Cached, true, 45},
      {"a newer good answer replaces the cache", 200, R"({"settings": {"AdsIntervalTime": 20}})",
       ConfigOrigin::Remote, false, 20},
      {"the newer answer is the one cached", 404, "", ConfigOrigin::Cached, false, 20},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    server.Config(s.status, s.body);
    current.clear();
    ServiceTask fetch = game.kit.FetchConfigsAsync(json::Value{{"score", 0}}, json::Value::object());
    game.Settle();
    ASSERT_TRUE(fetch.Done());
    // The task and the handlers report different things. A fetch served from the cache still fails
    // as a task, while the handlers hear an answer whose origin is Cached.
    EXPECT_EQ(fetch.Failed(), s.origin != ConfigOrigin::Remote) << fetch.Why();
    // Comparing the whole list also catches a fetch announced twice or not at all.
    EXPECT_EQ(current, std::vector<ConfigOrigin>{s.origin});
    EXPECT_EQ(game.kit.GetBool("IsShowMoreGames", false), s.shown);
    EXPECT_EQ(game.kit.GetInt("AdsIntervalTime", 10), s.interval);
  }
  EXPECT_TRUE(older.empty()) << "the older interface's handlers hear only its own fetches";

  // A later launch with no answer: the cache of the run before.
  server.Config(503, "");
  // A new engine has nothing in memory and the server now answers 503, so the 20 read below can
  // come only from the data folder.
  Launch later(data.path(), server.Url());
  later.kit.FetchConfigs(json::Value{{"score", 10}}, json::Value::object());
  // The older interface announces only after the call has returned: a handler attached now hears it.
  later.kit.AttachOlderFetchCompleted([&](const ConfigResponse& r) { older.push_back(r.origin); });
  later.Settle();
  EXPECT_EQ(older, std::vector<ConfigOrigin>{ConfigOrigin::Cached});
  EXPECT_EQ(later.kit.GetInt("AdsIntervalTime", 10), 20);

  // Nothing cached: the empty configuration, whatever was read before.
  std::filesystem::remove(data.path() / "remote-config-cache.json");
  // This kit still holds 20 from the fetch before. Reading 10 afterwards shows that a fetch with
  // neither answer nor cache clears the values in memory too.
  later.kit.FetchConfigs(json::Value::object(), json::Value::object());
  later.Settle();
  EXPECT_EQ(older.back(), ConfigOrigin::Default);
  EXPECT_EQ(later.kit.GetInt("AdsIntervalTime", 10), 10);
}

TEST(OnlineRemoteConfig, TypedReadsTakeTheirDefaultForAbsentKeysAndOtherTypes) {
  ConfigServer server;
  test::TempFolder data("hm-remote");
  server.Config(200, R"({"settings": {"b": true, "bText": "true", "bNumber": 1, "i": 45, "negative": -5,
      "max": 2147483647, "pastMax": 2147483648, "pastMin": -2147483649, "fraction": 45.5, "iText": "45",
      "s": "text", "sNumber": 5, "sNull": null}})");
  Launch game(data.path(), server.Url());
  ServiceTask fetch = game.kit.FetchConfigsAsync(json::Value::object(), json::Value::object());
  game.Settle();
  ASSERT_FALSE(fetch.Failed()) << fetch.Why();
  const OnlineRemoteConfig& kit = game.kit;
  EXPECT_TRUE(kit.GetBool("b", false));
  for (const char* key : {"bText", "bNumber", "B", "absent"}) EXPECT_FALSE(kit.GetBool(key, false)) << key;
  // The same key gave false with a default of false, so the text "true" is neither parsed nor
  // taken as a fixed false: the caller's default comes back.
  EXPECT_TRUE(kit.GetBool("bText", true));
  struct IntCase {
    const char* key;
    std::int32_t value;
  };
  // 2147483647 is the largest 32-bit value and is read as it is. One more gives the default 10,
  // neither wrapped to a negative number nor clamped, and 45.5 is not cut down to 45. Keys are
  // case-sensitive, so "I" does not find "i".
  for (const IntCase& c : {IntCase{"i", 45}, IntCase{"negative", -5}, IntCase{"max", 2147483647}, IntCase{"pastMax", 10},
                           IntCase{"pastMin", 10}, IntCase{"fraction", 10}, IntCase{"iText", 10}, IntCase{"I", 10},
                           IntCase{"absent", 10}})
    EXPECT_EQ(kit.GetInt(c.key, 10), c.value) << c.key;
  EXPECT_EQ(kit.GetString("s", "d"), "text");
  for (const char* key : {"sNumber", "sNull", "S", "absent"}) EXPECT_EQ(kit.GetString(key, "d"), "d") << key;
}

TEST(OnlineRemoteConfig, SignInKeepsOnlyAPlayerIdTheServerMade) {
  ConfigServer server;
  const std::string id = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string what;
    int status;
    std::string body;
    bool signedIn;
  };
  const Case cases[] = {
      {"a new player", 201, R"({"playerId": ")" + id + R"("})", true},
      {"a server error", 500, R"({"playerId": ")" + id + R"("})", false},
      {"not JSON", 201, "{", false},
      {"no id", 201, R"({"player": "x"})", false},
      {"an id that is a number", 201, R"({"playerId": 5})", false},
      {"an id that names a path", 201, R"({"playerId": "../../../../etc/passwd"})", false},
      {"an id too short", 201, R"({"playerId": "abc"})", false},
  };
  // A fresh folder for each case keeps a player file written by one from signing in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder data("hm-remote");
    server.Player(c.status, c.body);
    {
      // The inner block ends this launch before the next begins, so the next can know the id only
      // from the file.
      Launch game(data.path(), server.Url());
      ServiceTask signIn = game.kit.SignInAnonymouslyAsync();
      game.Settle();
      ASSERT_TRUE(signIn.Done());
      EXPECT_EQ(signIn.Failed(), !c.signedIn) << signIn.Why();
      EXPECT_EQ(game.kit.IsSignedIn(), c.signedIn);
      EXPECT_EQ(std::filesystem::exists(data.path() / "remote-player.json"), c.signedIn);
    }
    // The next launch: initialising signs in again with the kept id, offline too.
    Launch next(data.path(), "");
    ServiceTask init = next.kit.InitializeAsync();
    next.Settle();
    // Initialising without a usable kept id is not a failure; the player is just not signed in.
    EXPECT_FALSE(init.Failed());
    EXPECT_EQ(next.kit.IsSignedIn(), c.signedIn);
    EXPECT_EQ(next.kit.PlayerId(), c.signedIn ? id : "");
  }

  // A kept file that is damaged or names a path is not an id.
  for (const char* kept : {"{\"playerId\": \"../x\"}", "\x89PNG", "{\"playerId\": \"0123456789ABCDEF0123\"}"}) {
    SCOPED_TRACE(kept);
    test::TempFolder data("hm-remote");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // launch reads it.
    std::ofstream(data.path() / "remote-player.json") << kept;
    Launch game(data.path(), "");
    ServiceTask init = game.kit.InitializeAsync();
    game.Settle();
    EXPECT_FALSE(init.Failed());
    EXPECT_FALSE(game.kit.IsSignedIn());
  }
}

// An answer of as many members as fit in its 1 MiB, the switches after them: read whole, by
// this launch and, from the cache, by the next.
TEST(OnlineRemoteConfig, AnAnswerOfAHundredThousandKeysIsReadWhole) {
  ConfigServer server;
  test::TempFolder data("hm-remote");
  // The text from ManyMembers runs straight into the next key, so it has to end with a comma for
  // the body to be valid JSON.
  const std::string body =
      R"({"settings": {)" + hmtest::ManyMembers(95000) + R"("IsShowMoreGames": true, "AdsIntervalTime": 30}})";
  // A larger body would be refused for its size and the test would fail for the wrong reason. The
  // limit leaves about 11 bytes for each of the 95000 members, so longer names need a smaller
  // count.
  ASSERT_LT(body.size(), 1u << 20);
  server.Config(200, body);
  {
    Launch game(data.path(), server.Url());
    ServiceTask fetch = game.kit.FetchConfigsAsync(json::Value::object(), json::Value::object());
    game.Settle();
    ASSERT_FALSE(fetch.Failed()) << fetch.Why();
    EXPECT_TRUE(game.kit.GetBool("IsShowMoreGames", false));
    EXPECT_EQ(game.kit.GetInt("AdsIntervalTime", 10), 30);
    // The last generated member holds 94999 % 10 = 9. Remainders run from 0 to 9, so the default
    // 10 can't pass for a value that was read.
    EXPECT_EQ(game.kit.GetInt(hmtest::MemberName(94999), 10), 94999 % 10);
  }
  server.Config(503, "");
  Launch later(data.path(), server.Url());
  std::vector<ConfigOrigin> origins;
  later.kit.AttachFetchCompleted([&](const ConfigResponse& r) { origins.push_back(r.origin); });
  ServiceTask fetch = later.kit.FetchConfigsAsync(json::Value::object(), json::Value::object());
  later.Settle();
  EXPECT_EQ(origins, std::vector<ConfigOrigin>{ConfigOrigin::Cached});
  EXPECT_EQ(later.kit.GetInt("AdsIntervalTime", 10), 30);
}

// A configuration service that redirects its POSTs to another port: neither the sign-in nor
// the fetch follows, so whatever the other server would answer (here the catalogue switched
// on, for a GET or a POST) is never taken, and it is never asked.
TEST(OnlineRemoteConfig, ARedirectedPostIsNotFollowed) {
  LocalServer elsewhere;
  std::atomic<int> asked{0};
  for (const char* path : {"/v1/config", "/v1/players"}) {
    // One handler serves GET and POST, because a client that follows a 301, 302 or 303 may turn
    // its POST into a GET, while 307 and 308 keep the method. The counter is atomic as the handler
    // may run on a server thread.
    auto answer = [&asked](const httplib::Request&, httplib::Response& res) {
      ++asked;
      res.set_content(R"({"settings": {"IsShowMoreGames": true}, "playerId": "0123456789abcdef0123456789abcdef"})",
                      "application/json");
    };
    elsewhere.Routes().Get(path, answer);
    elsewhere.Routes().Post(path, answer);
  }
  elsewhere.Start();
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    LocalServer first;
    // path and status are captured by value, since the handler runs after this loop has moved on;
    // path points at a literal, so the pointer stays valid.
    for (const char* path : {"/v1/config", "/v1/players"})
      first.Routes().Post(path, [&elsewhere, path, status](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(elsewhere.Url(path), status);
      });
    first.Start();
    test::TempFolder data("hm-remote");
    Launch game(data.path(), first.Url(""));
    ServiceTask signIn = game.kit.SignInAnonymouslyAsync();
    game.Settle();
    EXPECT_TRUE(signIn.Failed());
    EXPECT_NE(signIn.Why().find("follows no redirect"), std::string::npos) << signIn.Why();
    EXPECT_FALSE(game.kit.IsSignedIn());
    ServiceTask fetch = game.kit.FetchConfigsAsync(json::Value::object(), json::Value::object());
    game.Settle();
    EXPECT_TRUE(fetch.Failed());
    EXPECT_NE(fetch.Why().find("(HTTP " + std::to_string(status) + " to " + elsewhere.Url("/v1/config") + ")"),
              std::string::npos)
        << fetch.Why();
    // The folder is new for each status, so no cache can supply a value and the default must come
    // back.
    EXPECT_FALSE(game.kit.GetBool("IsShowMoreGames", false));
  }
  // Read after all five statuses, so it covers ten redirected requests, a sign-in and a fetch for
  // each.
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace hm
