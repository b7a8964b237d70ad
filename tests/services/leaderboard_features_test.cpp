// The leaderboard service's reading and token routes over HTTP, on each storage, with
// the service's clock set by the test: pages walked by their cursor, a player's
// neighbours, the boards that start afresh each day, week and month (the past ones
// kept), and tokens that expire and are renewed for the same player.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LocalServer.h"
#include "Serve.h"
#include "ServeThread.h"
#include "ServiceCalls.h"
#include "Storage.h"
#include "TestDatabase.h"
#include "core/Engine.h"
#include "kits/KitTrace.h"
#include "kits/services/OnlineGameServices.h"
#include "runtime/Runtime.h"
#include "web/WebClient.h"

namespace hollowmere {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;
using hmtest::Backend;
using nlohmann::json;
using servicecalls::Call;
using servicecalls::Reply;

// Seconds since 1970 of a UTC day and time.
std::int64_t At(chr::year_month_day day, int hours = 12, int minutes = 0, int seconds = 0) {
  return (chr::sys_days(day) + chr::hours(hours) + chr::minutes(minutes) + chr::seconds(seconds))
      .time_since_epoch()
      .count();
}

// A service on a database of its own whose clock is `now`.
class Features : public ::testing::TestWithParam<Backend> {
 protected:
  Features() : db(GetParam()) {}
  void SetUp() override {
    HM_NEED_DATABASE(db);
    served = db.Folder() / "served";
    fs::create_directories(served);
    std::ofstream(served / "leaderboards.json") << R"({"leaderboards": ["BestScore", "Fastest"]})";
    std::ofstream(served / "config.json") << "{}";
    ServeOptions o;
    o.folder = served;
    if (IsPostgresUrl(db.where)) o.database = db.where;
    else o.scores = (db.Folder() / "scores.db").string();
    o.tokenDays = tokenDays;
    o.clock = [this] { return now.load(); };
    server = std::make_unique<hmtest::ServeThread>(o);
  }
  int Port() const { return server->Port(); }
  std::string SignIn() {
    const Reply r = Call(Port(), "POST", "/v1/services/players", "{}");
    EXPECT_EQ(r.status, 201);
    return r.body.value("token", "");
  }
  Reply Submit(const std::string& token, std::int64_t score) {
    return Call(Port(), "POST", "/v1/services/scores", json{{"leaderboard", "BestScore"}, {"score", score}}.dump(), token);
  }
  Reply Get(const std::string& path, const std::string& token = {}) { return Call(Port(), "GET", path, {}, token); }
  // "Player N score" for each entry of a list of them.
  static std::vector<std::string> Names(const json& entries) {
    std::vector<std::string> names;
    for (const json& e : entries)
      names.push_back(std::to_string(e.value("rank", 0)) + " " + e.value("player", "") + " " +
                      std::to_string(e.value("score", -1)));
    return names;
  }

  hmtest::TestDatabase db;
  fs::path served;
  double tokenDays = 30;
  std::atomic<std::int64_t> now{At(chr::year(2027) / 1 / 2)};
  std::unique_ptr<hmtest::ServeThread> server;
};

using namespace std::chrono_literals;

TEST_P(Features, PeriodBoardsStartAfreshAndThePastOnesStayReadable) {
  const std::string one = SignIn(), two = SignIn();
  // Saturday's last second, then the Sunday that ends the week, the Monday after, February.
  const struct {
    std::int64_t time;
    const std::string* token;
    std::int64_t score;
  } submitted[] = {
      {At(2027y / 1 / 2, 23, 59, 59), &one, 5},
      {At(2027y / 1 / 3, 0), &one, 3},
      {At(2027y / 1 / 3, 23, 59, 59), &two, 4},
      {At(2027y / 1 / 4, 0), &two, 1},
      {At(2027y / 2 / 1, 0), &one, 2},
  };
  for (const auto& s : submitted) {
    now = s.time;
    ASSERT_EQ(Submit(*s.token, s.score).status, 200);
  }
  const struct {
    std::string query, from;
    std::vector<std::string> entries;
  } boards[] = {
      {"", "", {"1 Player 1 5", "2 Player 2 4"}},
      {"?period=all", "", {"1 Player 1 5", "2 Player 2 4"}},
      {"?period=daily&at=2027-01-02", "2027-01-02", {"1 Player 1 5"}},
      {"?period=daily&at=2027-01-03", "2027-01-03", {"1 Player 2 4", "2 Player 1 3"}},
      {"?period=daily&at=2026-12-31", "2026-12-31", {}},
      {"?period=weekly&at=2027-01-03", "2026-12-28", {"1 Player 1 5", "2 Player 2 4"}},
      {"?period=weekly&at=2026-12-28", "2026-12-28", {"1 Player 1 5", "2 Player 2 4"}},
      {"?period=weekly&at=2027-01-04", "2027-01-04", {"1 Player 2 1"}},
      {"?period=monthly&at=2027-01-31", "2027-01", {"1 Player 1 5", "2 Player 2 4"}},
      {"?period=monthly&at=2027-02-01", "2027-02", {"1 Player 1 2"}},
      {"?period=daily", "2027-02-01", {"1 Player 1 2"}},  // today's, by the service's clock
      {"?period=weekly", "2027-02-01", {"1 Player 1 2"}},
  };
  for (const auto& b : boards) {
    const Reply page = Get("/v1/services/leaderboards/BestScore" + b.query);
    ASSERT_EQ(page.status, 200) << b.query;
    EXPECT_EQ(Names(page.body["entries"]), b.entries) << b.query;
    EXPECT_EQ(page.body.value("from", ""), b.from) << b.query;
    // The screen's route shows the same board, with the caller's place on it.
    const Reply all = Get("/v1/services/leaderboards" + b.query, one);
    ASSERT_EQ(all.status, 200) << b.query;
    EXPECT_EQ(Names(all.body["leaderboards"][0]["top"]), b.entries) << b.query;
    EXPECT_EQ(all.body["leaderboards"][1]["top"], json::array()) << b.query;
  }
  // What the game reads is as it was: the all-time board, no period named.
  const json screen = Get("/v1/services/leaderboards", one).body["leaderboards"][0];
  EXPECT_FALSE(screen.contains("period"));
  EXPECT_EQ(screen["you"], (json{{"best", 5}, {"rank", 1}}));
  EXPECT_EQ(Get("/v1/services/leaderboards?period=daily&at=2027-01-03", one).body["leaderboards"][0]["you"],
            (json{{"best", 3}, {"rank", 2}}));
}

TEST_P(Features, PagesWalkTheBoardByTheirCursorAndRefuseWhatIsNotOne) {
  std::vector<std::string> tokens;
  for (int i = 0; i < 12; ++i) {
    tokens.push_back(SignIn());
    ASSERT_EQ(Submit(tokens.back(), i % 4 * 10).status, 200);  // three players on each score
  }
  std::vector<std::string> walked;
  std::string path = "/v1/services/leaderboards/BestScore?limit=5";
  for (int pages = 0; pages < 10; ++pages) {
    const Reply page = Get(path);
    ASSERT_EQ(page.status, 200) << path;
    for (const std::string& e : Names(page.body["entries"])) walked.push_back(e);
    if (page.body["next"].is_null()) break;
    path = "/v1/services/leaderboards/BestScore?limit=5&after=" + page.body["next"].get<std::string>();
  }
  const std::vector<std::string> expected = {"1 Player 4 30",  "2 Player 8 30",  "3 Player 12 30", "4 Player 3 20",
                                             "5 Player 7 20",  "6 Player 11 20", "7 Player 2 10",  "8 Player 6 10",
                                             "9 Player 10 10", "10 Player 1 0",  "11 Player 5 0",  "12 Player 9 0"};
  EXPECT_EQ(walked, expected);
  const Reply first = Get("/v1/services/leaderboards/BestScore");
  EXPECT_EQ(Names(first.body["entries"]), std::vector<std::string>(expected.begin(), expected.begin() + 10));
  const Reply whole = Get("/v1/services/leaderboards/BestScore?limit=100");
  EXPECT_EQ(Names(whole.body["entries"]), expected);
  EXPECT_TRUE(whole.body["next"].is_null());

  const std::string page = "/v1/services/leaderboards/BestScore";
  const struct {
    std::string path;
    int status;
  } refused[] = {
      {page + "?limit=0", 400},
      {page + "?limit=101", 400},
      {page + "?limit=-1", 400},
      {page + "?limit=ten", 400},
      {page + "?limit=", 400},
      {page + "?limit=5&limit=6", 400},
      {page + "?after=zz", 400},
      {page + "?after=00000000000000000000000000000000ff", 400},
      {page + "?after=8000000000000000" + std::string(16, '0'), 400},  // past 63 bits
      {page + "?after=000000000000001E" + std::string(16, '0'), 400},
      {page + "?after=%zz", 400},
      {page + "?period=yearly", 400},
      {page + "?period=daily&at=2027-02-30", 400},
      {page + "?period=daily&at=2027-1-02", 400},
      {page + "?at=2027-01-02", 400},
      {page + "?offset=10", 400},
      {page + "?%ff%00=1", 400},  // named back in its answer, which stays JSON
      {"/v1/services/leaderboards?limit=5", 400},
      {"/v1/services/leaderboards/Nobody", 404},
      {"/v1/services/leaderboards/Nobody/around", 404},
      {"/v1/services/leaderboards/BestScore/around/more", 404},
  };
  for (const auto& r : refused) {
    const Reply answer = Get(r.path, tokens[0]);
    EXPECT_EQ(answer.status, r.status) << r.path;
    EXPECT_TRUE(answer.body.contains("error")) << r.path;
  }
}

TEST_P(Features, NeighboursAreTheFiveAboveAndTheFiveBelow) {
  std::vector<std::string> tokens;
  for (int i = 0; i < 15; ++i) {
    tokens.push_back(SignIn());
    ASSERT_EQ(Submit(tokens.back(), 100 - i).status, 200);  // Player N ranks N
  }
  const auto around = [&](int player) {
    const Reply r = Get("/v1/services/leaderboards/BestScore/around", tokens[player - 1]);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body["you"], (json{{"best", 101 - player}, {"rank", player}}));
    std::vector<int> ranks;
    for (const json& e : r.body["entries"]) {
      EXPECT_EQ(e["player"], "Player " + std::to_string(e.value("rank", 0)));
      ranks.push_back(e.value("rank", 0));
    }
    return ranks;
  };
  EXPECT_EQ(around(1), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(around(8), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(around(15), (std::vector<int>{10, 11, 12, 13, 14, 15}));
  const Reply none = Get("/v1/services/leaderboards/BestScore/around?period=daily&at=2027-01-01", tokens[0]);
  EXPECT_EQ(none.status, 200);
  EXPECT_TRUE(none.body["you"].is_null());
  EXPECT_EQ(none.body["entries"], json::array());
  EXPECT_EQ(Get("/v1/services/leaderboards/BestScore/around").status, 401);
  EXPECT_EQ(Get("/v1/services/leaderboards/BestScore/around", std::string(64, 'a')).status, 401);
}

TEST_P(Features, TokensExpireAndARenewalKeepsThePlayer) {
  const std::int64_t start = now;
  const Reply signedIn = Call(Port(), "POST", "/v1/services/players", "{}");
  ASSERT_EQ(signedIn.status, 201);
  EXPECT_EQ(signedIn.body["expires"], start + 30 * 86400);
  const std::string first = signedIn.body["token"];
  ASSERT_EQ(Submit(first, 7).status, 200);
  now = start + 30 * 86400 - 1;
  EXPECT_EQ(Submit(first, 8).status, 200);
  now = start + 30 * 86400;  // its last second has passed
  const Reply expired = Submit(first, 9);
  EXPECT_EQ(expired.status, 401);
  EXPECT_NE(expired.body.value("error", "").find("expired"), std::string::npos) << expired.body;
  EXPECT_EQ(Get("/v1/services/leaderboards", first).status, 401);
  EXPECT_EQ(Get("/v1/services/leaderboards").status, 200);

  const Reply renewed = Call(Port(), "POST", "/v1/services/tokens", {}, first);
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  EXPECT_EQ(renewed.body["player"], "Player 1");
  EXPECT_EQ(renewed.body["expires"], now + 30 * 86400);
  const std::string second = renewed.body["token"];
  ASSERT_EQ(second.size(), 64u);
  EXPECT_NE(second, first);
  const Reply after = Submit(second, 9);
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body["best"], 9);  // the same player's best, risen
  EXPECT_EQ(Submit(first, 10).status, 401);
  // The answer lost on its way: the old token renews once more, for the same player.
  const Reply again = Call(Port(), "POST", "/v1/services/tokens", {}, first);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.body["player"], "Player 1");
  EXPECT_EQ(Submit(second, 10).status, 401);
  EXPECT_EQ(Submit(again.body["token"], 10).status, 200);
  EXPECT_EQ(Call(Port(), "POST", "/v1/services/tokens", {}, second).status, 401);
  EXPECT_EQ(Call(Port(), "POST", "/v1/services/tokens", {}, std::string(64, 'b')).status, 401);
  EXPECT_EQ(Call(Port(), "POST", "/v1/services/tokens", {}).status, 401);
  const json board = Get("/v1/services/leaderboards").body["leaderboards"][0];
  EXPECT_EQ(Names(board["top"]), std::vector<std::string>{"1 Player 1 10"});
}

// The game's kit in an engine of its own, its sign-in kept in `playerFile`, its clock `now`.
struct KitGame {
  std::unique_ptr<hm::Engine> engine = hm::MakeEngine({});
  hm::OnlineGameServices& kit = engine->InstalledKit<hm::OnlineGameServices>();
  std::atomic<std::int64_t>* now;
  KitGame(const std::string& address, const fs::path& playerFile, std::atomic<std::int64_t>& clock) : now(&clock) {
    kit.Configure({address, playerFile.string(), [this] { return now->load(); }});
  }
  // Frames until the kit has nothing under way (bounded in wall-clock time).
  void Settle() {
    const auto deadline = chr::steady_clock::now() + chr::seconds(60);
    while (kit.Busy() && chr::steady_clock::now() < deadline) {
      hm::WebClient::Of(*engine).Poll(20);
      engine->Frame();
    }
    EXPECT_FALSE(kit.Busy());
  }
  // The kit's own trace lines among those from the `from`th on.
  std::vector<std::string> Lines(std::size_t from = 0) const {
    const auto& all = hm::KitTrace::Of(*engine).Lines();
    std::vector<std::string> lines;
    for (std::size_t i = from; i < all.size(); ++i)
      if (const auto at = all[i].find("[services]"); at != std::string::npos) lines.push_back(all[i].substr(at));
    return lines;
  }
  std::size_t Count() const { return hm::KitTrace::Of(*engine).Lines().size(); }
};

// The kit renews a token the service refuses as expired, and one about to expire
// before using it, for the same player: no new sign-in, the best kept, the renewed
// token kept for the next launch.
TEST_P(Features, TheKitRenewsItsTokenWithoutMakingANewPlayer) {
  const fs::path kept = db.Folder() / "services-player.json";
  const std::string address = "http://127.0.0.1:" + std::to_string(Port());
  std::atomic<std::int64_t> kitNow{now.load()};
  const std::int64_t start = now;
  KitGame game(address, kept, kitNow);
  game.kit.SignIn(nullptr);
  game.kit.SubmitScore(3, "BestScore", nullptr);
  game.Settle();
  const json first = json::parse(hmtest::ReadFileText(kept.string()));
  EXPECT_EQ(first["expires"], start + 30 * 86400);

  // The service's clock is past the expiry, the kit's is not: the refusal is what tells it.
  now = start + 31 * 86400;
  std::size_t from = game.Count();
  game.kit.SubmitScore(4, "BestScore", nullptr);
  game.kit.ShowLeaderboards();
  game.Settle();
  EXPECT_EQ(game.Lines(from),
            (std::vector<std::string>{"[services] submit 4 to \"BestScore\"", "[services] leaderboards screen requested",
                                      "[services] token renewed for \"Player 1\"",
                                      "[services] submit 4 to \"BestScore\": ok, best 4, rank 1",
                                      "[services] leaderboards screen shown: leaderboards BestScore: 1. \"Player 1\" 4; "
                                      "you: best 4, rank 1 | Fastest: no scores yet; you: no score"}));
  const json second = json::parse(hmtest::ReadFileText(kept.string()));
  EXPECT_NE(second["token"], first["token"]);
  EXPECT_EQ(second["player"], "Player 1");
  EXPECT_EQ(second["expires"], now + 30 * 86400);

  // Less than a day left by the kit's own clock: renewed before the submission goes.
  kitNow = second["expires"].get<std::int64_t>() - 3600;
  now = kitNow.load();
  from = game.Count();
  game.kit.SubmitScore(5, "BestScore", nullptr);
  game.Settle();
  EXPECT_EQ(game.Lines(from),
            (std::vector<std::string>{"[services] submit 5 to \"BestScore\"", "[services] token renewed for \"Player 1\"",
                                      "[services] submit 5 to \"BestScore\": ok, best 5, rank 1"}));
  EXPECT_EQ(game.kit.RequestCounts().signInRequests, 1);
  EXPECT_EQ(game.kit.RequestCounts().renewals, 2);

  // The next launch reads the renewed token and its expiry: nothing to renew, nobody new.
  KitGame later(address, kept, kitNow);
  later.kit.SubmitScore(6, "BestScore", nullptr);
  later.Settle();
  EXPECT_EQ(later.Lines(), (std::vector<std::string>{"[services] signed in already as \"Player 1\"",
                                                     "[services] submit 6 to \"BestScore\"",
                                                     "[services] submit 6 to \"BestScore\": ok, best 6, rank 1"}));
  EXPECT_EQ(later.kit.RequestCounts().renewals, 0);
}

// A renewal the service refuses (it does not know the token, or has no such route) ends
// the refused submission as before and the token is forgotten; one it could not answer
// now keeps the token for a later try.
TEST(GameServicesKitRenewal, ATokenIsForgottenOnlyWhenItsRenewalIsRefused) {
  const struct {
    int renewal;
    bool kept;
    std::vector<std::string> after;  // the trace after the submission's own line
  } cases[] = {
      {401, false,
       {"[services] submit 2 to \"BestScore\" failed: refused with status 401",
        "[services] the service does not know this player: signing in afresh at the next start"}},
      {404, false,
       {"[services] submit 2 to \"BestScore\" failed: refused with status 401",
        "[services] the service does not know this player: signing in afresh at the next start"}},
      {503, true,
       {"[services] token renewal failed: refused with status 503",
        "[services] submit 2 to \"BestScore\" failed: refused with status 401"}},
      {429, true,
       {"[services] token renewal failed: refused with status 429",
        "[services] submit 2 to \"BestScore\" failed: refused with status 401"}},
  };
  for (const auto& c : cases) {
    hmtest::LocalServer server;
    std::atomic<int> renewals{0};
    server.Routes().Post("/v1/services/players", [](const httplib::Request&, httplib::Response& res) {
      res.status = 201;
      res.set_content(json{{"player", "Player 1"}, {"token", std::string(64, 'c')}}.dump(), "application/json");
    });
    server.Routes().Post("/v1/services/scores", [](const httplib::Request&, httplib::Response& res) { res.status = 401; });
    server.Routes().Post("/v1/services/tokens", [&](const httplib::Request&, httplib::Response& res) {
      ++renewals;
      res.status = c.renewal;
    });
    server.Start();
    std::atomic<std::int64_t> clock{1800000000};
    KitGame game("http://127.0.0.1:" + std::to_string(server.Port()), {}, clock);
    game.kit.SignIn(nullptr);
    game.Settle();
    const std::size_t from = game.Count();
    game.kit.SubmitScore(2, "BestScore", nullptr);
    game.Settle();
    std::vector<std::string> expected = {"[services] submit 2 to \"BestScore\""};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(game.Lines(from), expected) << "renewal answered " << c.renewal;
    EXPECT_EQ(game.kit.IsSignedIn(), c.kept) << "renewal answered " << c.renewal;
    EXPECT_EQ(renewals, 1) << "renewal answered " << c.renewal;
  }
}

// The lifetime is the operator's: two days here.
class ShortTokens : public Features {
 protected:
  ShortTokens() { tokenDays = 2; }
};

TEST_P(ShortTokens, TheLifetimeIsSettable) {
  const Reply r = Call(Port(), "POST", "/v1/services/players", "{}");
  EXPECT_EQ(r.body["expires"], now + 2 * 86400);
}

INSTANTIATE_TEST_SUITE_P(Backends, Features, ::testing::Values(Backend::Sqlite, Backend::Postgres), hmtest::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, ShortTokens, ::testing::Values(Backend::Sqlite), hmtest::BackendName);

}  // namespace
}  // namespace hollowmere
