// The embedded remote configuration kit's connection test: a probe on the web
// client's multi handle that a sequence awaits, never a wait on the main thread.
#include <gtest/gtest.h>

#include <string>

#include "LocalServer.h"
#include "core/Engine.h"
#include "kits/remote/OnlineRemoteConfig.h"
#include "web/WebClient.h"

namespace hm {
namespace {

using hmtest::LocalServer;

TEST(OnlineRemoteConfig, TheConnectionTestIsARequestTheCallerAwaits) {
  LocalServer plain;
  plain.Start();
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
    web.trace = [&](std::string_view line) { trace.emplace_back(line); };
    web.SetNetworkDown(c.networkDown);
    OnlineRemoteConfig& kit = OnlineRemoteConfig::InstallInto(engine);
    kit.Configure({c.address, "hollowmere", "test"});

    ServiceTask test = kit.CheckInternetConnectionAsync();
    EXPECT_FALSE(test.Done()) << "it completes on a later frame";
    EXPECT_EQ(web.InFlight(), c.onTheNetwork ? 1u : 0u);
    for (int i = 0; i < 1000 && !test.Done(); ++i) {
      web.Poll(10);
      engine.Frame();
    }
    ASSERT_TRUE(test.Done());
    EXPECT_EQ(test.Failed(), !c.reachable) << test.Error();
    EXPECT_NE(test.Error().find(c.errorHas), std::string::npos) << test.Error();
    EXPECT_EQ(web.InFlight(), 0u);
    if (c.onTheNetwork) {
      ASSERT_EQ(trace.size(), 1u);
      EXPECT_EQ(trace[0].rfind("CONNECT " + c.address + " -> ", 0), 0u) << trace[0];
      EXPECT_EQ(trace[0].ends_with(" -> connected"), c.reachable) << trace[0];
    }
  }
}

TEST(OnlineRemoteConfig, AStepWhoseTaskIsGoneCompletesQuietly) {
  LocalServer server;
  server.Routes().Post("/v1/players", [](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_content(R"({"playerId": "0123456789abcdef0123456789abcdef"})", "application/json");
  });
  server.Start();
  Engine engine;
  OnlineRemoteConfig& kit = OnlineRemoteConfig::InstallInto(engine);
  kit.Configure({server.Url(""), "hollowmere", "test"});
  { ServiceTask dropped = kit.SignInAnonymouslyAsync(); }
  for (int i = 0; i < 1000 && kit.Busy(); ++i) {
    WebClient::Of(engine).Poll(10);
    engine.Frame();
  }
  EXPECT_EQ(kit.Busy(), 0u);
  EXPECT_TRUE(kit.IsSignedIn()) << "the step itself still ends";
}

}  // namespace
}  // namespace hm
