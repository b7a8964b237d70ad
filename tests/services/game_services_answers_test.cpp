// The game-services kit against a service that answers badly: whatever comes back
// (not JSON, the wrong types, too long, numbers past 64 bits) is a failure inside
// the kit, a trace line and a completion with false, never a crash, never a line of
// the game's log and never a sign-in taken from a broken answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LocalServer.h"
#include "TempFolder.h"
#include "core/Engine.h"
#include "kits/KitTrace.h"
#include "kits/services/OnlineGameServices.h"
#include "runtime/Runtime.h"
#include "web/WebClient.h"

namespace hollowmere {
namespace {

using nlohmann::json;

// Shaped like a token the kit accepts: 64 lower-case hex digits. The kept sign-in further down
// uses 64 times 'c' instead, so a test can tell a token fresh from the service from one read off
// the disk.
const std::string kToken(64, 'b');

// A service whose three endpoints answer what the test sets; the sign-in's answer
// is a good one unless told otherwise.
class ScriptedService {
 public:
  ScriptedService() {
    server_.Routes().Post("/v1/services/players",
                          [this](const httplib::Request&, httplib::Response& res) { Reply("players", res); });
    server_.Routes().Post("/v1/services/scores",
                          [this](const httplib::Request&, httplib::Response& res) { Reply("scores", res); });
    server_.Routes().Get("/v1/services/leaderboards",
                         [this](const httplib::Request&, httplib::Response& res) { Reply("leaderboards", res); });
    server_.Start();
  }
  // Scripts one endpoint at a time: a further call replaces the last one, and the other two
  // endpoints go back to their good answers. It may be called while the server runs, as the lock
  // keeps a route from reading half of a change.
  void Answer(const std::string& endpoint, int status, std::string body) {
    std::lock_guard lock(m_);
    endpoint_ = endpoint;
    status_ = status;
    body_ = std::move(body);
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(server_.Port()); }

 private:
  void Reply(const std::string& endpoint, httplib::Response& res) {
    std::lock_guard lock(m_);
    if (endpoint == endpoint_ && status_ / 100 == 3) {
      res.set_redirect(body_, status_);  // the body is where to
    } else if (endpoint == endpoint_) {
      res.status = status_;
      res.set_content(body_, "application/json");
    } else if (endpoint == "players") {
      // The good sign-in lets a run get as far as the submission and the screen, so that a fault
      // scripted there is met by a signed-in kit.
      res.status = 201;
      res.set_content(json{{"player", "Player 1"}, {"token", kToken}}.dump(), "application/json");
    } else if (endpoint == "scores") {
      res.set_content(R"({"leaderboard": "BestScore", "best": 3, "rank": 1})", "application/json");
    } else {
      res.set_content(R"({"leaderboards": []})", "application/json");
    }
  }
  hmtest::LocalServer server_;
  std::mutex m_;
  std::string endpoint_;
  int status_ = 200;
  std::string body_;
};

struct Outcome {
  std::vector<int> done;  // completions of the sign-in and the submission: 1 ok, 0 failed
  bool signedIn = false;
  std::string screen;  // what the screen shows
  std::vector<std::string> trace;
  std::size_t logLines = 0;
};

// A sign-in, a submission of 3 and the screen, on a fresh engine, until the kit is idle.
Outcome Play(const std::string& base, const std::string& playerFile = {}) {
  std::unique_ptr<hm::Engine> engine = hm::MakeEngine({});
  auto& kit = engine->InstalledKit<hm::OnlineGameServices>();
  kit.Configure({base, playerFile});
  // Counted before the run, so that only lines the run itself adds to the game's log show in
  // logLines.
  const std::size_t logBefore = engine->GetLog().Lines().size();
  Outcome o;
  engine->SetBuildList({{"Menu", [](hm::Engine&) { return true; }}});
  engine->LoadScene(0);
  engine->Frame();
  // Nothing here waits for the sign-in: the submission is asked for right behind it and has to
  // cope with its result. So done is {0, 0} after a refused sign-in and {1, 1} when both go well.
  kit.SignIn([&](bool ok) { o.done.push_back(ok); });
  kit.SubmitScore(3, "BestScore", [&](bool ok) { o.done.push_back(ok); });
  kit.ShowLeaderboards();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Each turn polls the web client and runs a frame until the kit has nothing open. The deadline
  // turns a request that never ends into a failed check below instead of a hung test.
  while (kit.Busy() && std::chrono::steady_clock::now() < deadline) {
    hm::WebClient::Of(*engine).Poll(20);
    engine->Frame();
  }
  EXPECT_FALSE(kit.Busy());
  o.signedIn = kit.IsSignedIn();
  if (kit.Screen()) o.screen = kit.Screen()->Describe();
  o.trace = hm::KitTrace::Of(*engine).Lines();
  o.logLines = engine->GetLog().Lines().size() - logBefore;
  return o;
}

bool Traced(const Outcome& o, const std::string& line) {
  for (const auto& l : o.trace)
    if (l == line) return true;
  return false;
}

std::string Joined(const Outcome& o) {
  std::string all;
  for (const auto& l : o.trace) all += l + "\n";
  return all;
}

TEST(GameServicesAnswers, ABrokenSignInAnswerSignsNobodyIn) {
  ScriptedService service;
  // The pad alone is 307200 characters, past the 262144 bytes the kit takes. The player and the
  // token are good, so only the length can be what is refused.
  const std::string huge = R"({"player": "Player 1", "token": ")" + kToken + R"(", "pad": ")" +
                           std::string(300 * 1024, 'x') + "\"}";
  struct Case {
    const char* what;
    int status;
    // The bodies fail at different stages: text that does not parse or is no record, a record
    // without a usable player and token, an answer refused for its length, and a status that
    // refuses. The 200000 open brackets must end as a plain failure, not as a crash from deep
    // nesting.
    std::string body, why;
  } cases[] = {
      {"not JSON", 201, "<html>signed in</html>", "the service's answer is not a JSON record"},
      {"a list", 201, "[\"Player 1\"]", "the service's answer is not a JSON record"},
      {"nothing", 201, "", "the service's answer is not a JSON record"},
      {"a number for a token", 201, R"({"player": "Player 1", "token": 12})", "the service's answer holds no sign-in"},
      {"a short token", 201, R"({"player": "Player 1", "token": "abc"})", "the service's answer holds no sign-in"},
      {"a token past hex digits", 201, R"({"player": "Player 1", "token": ")" + std::string(64, 'Z') + "\"}",
       "the service's answer holds no sign-in"},
      {"no player", 201, R"({"token": ")" + kToken + "\"}", "the service's answer holds no sign-in"},
      {"a player name of 65 characters", 201,
       R"({"player": ")" + std::string(65, 'p') + R"(", "token": ")" + kToken + "\"}",
       "the service's answer holds no sign-in"},
      {"too long an answer", 201, huge, "the answer is larger than 262144 bytes"},
      {"nested past any depth", 201, std::string(200000, '['), "the service's answer is not a JSON record"},
      {"a refusal", 503, R"({"error": "full"})", "refused with status 503"},
  };
  for (const Case& c : cases) {
    service.Answer("players", c.status, c.body);
    const Outcome o = Play(service.Base());
    // The submission's completion comes too, with false: without a sign-in it fails as "not signed
    // in" and is not left waiting.
    EXPECT_EQ(o.done, (std::vector<int>{0, 0})) << c.what;
    EXPECT_FALSE(o.signedIn) << c.what;
    EXPECT_TRUE(Traced(o, "[services] sign-in failed: " + c.why)) << c.what << "\n" << Joined(o);
    EXPECT_TRUE(Traced(o, "[services] submit 3 to \"BestScore\" failed: not signed in")) << c.what;
    EXPECT_EQ(o.logLines, 0u) << c.what;
  }
}

TEST(GameServicesAnswers, ABrokenSubmissionOrScreenAnswerIsAFailureOfThatRequestAlone) {
  ScriptedService service;
  const std::string noBest = "the service's answer holds no best and rank";
  const std::string noBoards = "the service's answer holds no leaderboards";
  struct Case {
    const char* what;
    const char* endpoint;
    // The numbers sit at edges. 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit
    // integer but not a signed one; 9223372036854775808 is 2^63, one past the largest signed
    // value. 1e308 still fits a double, so it parses and is refused as a rank, while 1e400
    // overflows the double and fails the parse, which is why that case expects the message about
    // the whole answer.
    std::string body, why;
  } cases[] = {
      {"not JSON", "scores", "ok", "the service's answer is not a JSON record"},
      {"a text best", "scores", R"({"best": "3", "rank": 1})", noBest},
      {"a fraction for a rank", "scores", R"({"best": 3, "rank": 1.5})", noBest},
      {"a rank past 64 bits", "scores", R"({"best": 3, "rank": 18446744073709551615})", noBest},
      {"a rank past any integer", "scores", R"({"best": 3, "rank": 99999999999999999999999})", noBest},
      {"a rank of 1e308", "scores", R"({"best": 3, "rank": 1e308})", noBest},
      {"no rank", "scores", R"({"best": 3})", noBest},
      {"null best", "scores", R"({"best": null, "rank": 1})", noBest},
      {"not JSON", "leaderboards", "\xff\xfe", "the service's answer is not a JSON record"},
      {"a record for the list", "leaderboards", R"({"leaderboards": {"name": "BestScore"}})", noBoards},
      {"a board without top", "leaderboards", R"({"leaderboards": [{"name": "BestScore"}]})", noBoards},
      {"a number for a board", "leaderboards", R"({"leaderboards": [7]})", noBoards},
      {"a text rank in top", "leaderboards",
       R"({"leaderboards": [{"name": "B", "top": [{"rank": "1", "player": "P", "score": 3}]}]})", noBoards},
      {"a score past 64 bits in top", "leaderboards",
       R"({"leaderboards": [{"name": "B", "top": [{"rank": 1, "player": "P", "score": 9223372036854775808}]}]})",
       noBoards},
      {"a number for a player", "leaderboards",
       R"({"leaderboards": [{"name": "B", "top": [{"rank": 1, "player": 5, "score": 3}]}]})", noBoards},
      {"a huge rank of the caller", "leaderboards",
       R"({"leaderboards": [{"name": "B", "top": [], "you": {"best": 3, "rank": 1e400}}]})",
       "the service's answer is not a JSON record"},
      {"more entries than a screen holds", "leaderboards", [] {
         // Every one of the 101 entries is well formed, so only their number can be refused.
         // json::array is spelled out because nlohmann decides from a braced list's contents
         // whether it is an object or an array.
         json top = json::array();
         for (int i = 1; i <= 101; ++i) top.push_back({{"rank", i}, {"player", "P"}, {"score", 3}});
         return json{{"leaderboards", json::array({json{{"name", "B"}, {"top", top}}})}}.dump();
       }(), noBoards},
      {"a text rank of the caller", "leaderboards",
       R"({"leaderboards": [{"name": "B", "top": [], "you": {"best": 3, "rank": "first"}}]})", noBoards},
  };
  for (const Case& c : cases) {
    service.Answer(c.endpoint, 200, c.body);
    const Outcome o = Play(service.Base());
    const bool scores = std::string(c.endpoint) == "scores";
    // The sign-in is good: only the request answered badly fails.
    EXPECT_TRUE(o.signedIn) << c.what;
    // The screen has no completion in done, so a broken leaderboards answer leaves {1, 1} and
    // shows in the screen's text instead; a broken scores answer gives {1, 0}.
    EXPECT_EQ(o.done, (std::vector<int>{1, scores ? 0 : 1})) << c.endpoint << ": " << c.what;
    if (scores) {
      EXPECT_TRUE(Traced(o, "[services] submit 3 to \"BestScore\" failed: " + c.why)) << c.what << "\n" << Joined(o);
      EXPECT_EQ(o.screen, "leaderboards none") << c.what;
    } else {
      EXPECT_EQ(o.screen, "leaderboards unavailable: " + c.why) << c.what;
    }
    EXPECT_EQ(o.logLines, 0u) << c.what;
  }
}

// A POST the service redirects is not sent on: the token and the score would go wherever the
// first server says, and a 301, 302 or 303 would be turned into a GET. Whatever the other
// server would answer is never asked.
TEST(GameServicesAnswers, ARedirectedPostIsNotFollowed) {
  hmtest::LocalServer elsewhere;
  std::atomic<int> asked{0};
  for (const char* path : {"/v1/services/players", "/v1/services/scores"}) {
    // One answer good for both endpoints, with the sign-in's fields and the submission's: a kit
    // that did follow would succeed, and the checks on the outcome would catch it as well as the
    // count.
    auto answer = [&asked](const httplib::Request&, httplib::Response& res) {
      ++asked;
      res.status = 201;
      res.set_content(json{{"player", "Player 9"}, {"token", kToken}, {"best", 3}, {"rank", 1}}.dump(),
                      "application/json");
    };
    // Both methods are answered, since a followed 301, 302 or 303 may arrive as a GET while 307
    // and 308 keep the POST.
    elsewhere.Routes().Get(path, answer);
    elsewhere.Routes().Post(path, answer);
  }
  elsewhere.Start();
  ScriptedService service;
  for (const char* endpoint : {"players", "scores"}) {
    for (int status : {301, 302, 303, 307, 308}) {
      SCOPED_TRACE(std::string(endpoint) + " " + std::to_string(status));
      const std::string to = elsewhere.Url(std::string("/v1/services/") + endpoint);
      service.Answer(endpoint, status, to);
      const Outcome o = Play(service.Base());
      const std::string why = "the answer redirects (HTTP " + std::to_string(status) + " to " + to +
                              "), and this request follows no redirect";
      if (std::string(endpoint) == "players") {
        EXPECT_FALSE(o.signedIn);
        EXPECT_TRUE(Traced(o, "[services] sign-in failed: " + why)) << Joined(o);
      } else {
        EXPECT_TRUE(o.signedIn);
        EXPECT_TRUE(Traced(o, "[services] submit 3 to \"BestScore\" failed: " + why)) << Joined(o);
      }
      // For "players" the comparison is false and this is {0, 0}: no sign-in, so no submission
      // either. For "scores" it is {1, 0}.
      EXPECT_EQ(o.done, (std::vector<int>{std::string(endpoint) == "scores", 0}));
      EXPECT_EQ(o.logLines, 0u);
    }
  }
  EXPECT_EQ(asked, 0);
}

// A kept sign-in that is damaged, not ours or far too long is not trusted: the kit
// says so, signs in afresh and keeps the new one in its place.
TEST(GameServicesAnswers, ADamagedKeptSignInIsReplacedByAFreshOne) {
  ScriptedService service;
  test::TempFolder folder("hm-kept-sign-in");
  const std::filesystem::path file = folder.path() / "services-player.json";
  // A whole and valid sign-in under another name and token than the service hands out, so the
  // trace and the file tell which one was used. Two cases below spoil just its wrapping: 5000
  // spaces behind it leave the JSON valid, and brackets around it make it a list.
  const std::string kept = json{{"player", "Player 9"}, {"token", std::string(64, 'c')}}.dump();
  const std::string cases[] = {
      "",
      "not json",
      R"({"player": "Player 9"})",
      R"({"player": "Player 9", "token": 7})",
      R"({"player": "Player 9", "token": ")" + std::string(64, 'C') + "\"}",
      R"({"player": ")" + std::string(65, 'p') + R"(", "token": ")" + std::string(64, 'c') + "\"}",
      kept + std::string(5000, ' '),  // whole, but longer than any sign-in
      "[" + kept + "]",
  };
  for (const std::string& text : cases) {
    // Each run leaves a fresh sign-in in this file, so the next case overwrites it. The temporary
    // stream closes at the end of the statement, before Play reads the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const Outcome o = Play(service.Base(), file.string());
    EXPECT_TRUE(Traced(o, "[services] the kept sign-in is unreadable: signing in afresh")) << text << "\n" << Joined(o);
    EXPECT_TRUE(Traced(o, "[services] signed in as \"Player 1\"")) << text;
    EXPECT_TRUE(o.signedIn) << text;
    EXPECT_EQ(json::parse(hmtest::ReadFileText(file.string()), nullptr, false)["token"], kToken) << text;
  }
  // A folder where the file should be: unreadable too, and the sign-in is for this run only.
  std::filesystem::remove(file);
  // A folder can neither be read as the file nor be written over, so reading and keeping both
  // fail, yet the sign-in itself stands.
  std::filesystem::create_directory(file);
  const Outcome o = Play(service.Base(), file.string());
  EXPECT_TRUE(Traced(o, "[services] the kept sign-in is unreadable: signing in afresh")) << Joined(o);
  EXPECT_TRUE(Traced(o, "[services] the sign-in could not be kept for the next launch")) << Joined(o);
  EXPECT_TRUE(o.signedIn);

  // The well-formed one is taken as it is: no sign-in asked.
  std::filesystem::remove(file);
  std::ofstream(file, std::ios::binary) << kept;
  const Outcome again = Play(service.Base(), file.string());
  EXPECT_TRUE(Traced(again, "[services] signed in already as \"Player 9\"")) << Joined(again);
  // The service would have answered with "Player 1", so that name in the trace would mean it was
  // asked.
  EXPECT_FALSE(Traced(again, "[services] signed in as \"Player 1\""));
}

// What is odd but whole is shown as it came, quoted: a name with quotes and a line
// break cannot fake a second entry or a second trace line.
TEST(GameServicesAnswers, OddNamesAndExtremeNumbersAreShownQuotedAndWhole) {
  ScriptedService service;
  // INT64_MAX and INT64_MIN are the last values that fit and are taken as they are; a score one
  // above INT64_MAX is among the answers refused earlier. The player's name carries a quote, a
  // would-be second entry and a line break followed by the trace's own prefix.
  service.Answer("leaderboards", 200, json{{"leaderboards", json::array({json{
      {"name", "BestScore"},
      {"top", json::array({json{{"rank", INT64_MAX}, {"player", "Eve\", 2. \"Mallory\n[services] x"},
                                {"score", INT64_MIN}}})},
      {"you", json{{"best", -1}, {"rank", 0}}}}})}}.dump());
  const Outcome o = Play(service.Base());
  // An entry reads as rank, quoted player, score. The name's quotes come out with a backslash
  // before them and its line break as a backslash and an n; the literal has to escape each of
  // these once more.
  EXPECT_EQ(o.screen,
            "leaderboards BestScore: 9223372036854775807. \"Eve\\\", 2. \\\"Mallory\\n[services] x\" "
            "-9223372036854775808; you: best -1, rank 0");
  for (const auto& l : o.trace) EXPECT_EQ(l.find('\n'), std::string::npos) << l;
}

}  // namespace
}  // namespace hollowmere
