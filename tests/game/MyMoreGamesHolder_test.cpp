// MyMoreGamesHolder against a real server on 127.0.0.1: the older interface's
// fetches, the review switches and the single hand-off of the catalogue.
#include <gtest/gtest.h>

#include "MoreGamesServer.h"

namespace hollowmere {
namespace {

using namespace moregamestest;

TEST_F(MoreGamesTest, HolderHandsTheTextOnOnceAndShowsTheLeaderboard) {
  server.Set({{"IsShowMoreGames", true}, {"JsonText", Catalogue({server.Url("/icons/a.png"), server.Url("/icons/c.png")})}});
  Launch(kHolderAndManger);
  Settle();
  EXPECT_EQ(Count("calling more games"), 1);
  EXPECT_EQ(EntryIndexes(), (std::vector<std::int32_t>{0, 1}));
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(Count("EnableMoreGamesPanel"), 0);
  EXPECT_FALSE(engine->FindById("board")->IsShown()) << "second switch off, PASSED2 0";
  EXPECT_EQ(Pref("PASSED2"), 0);
  EXPECT_TRUE(MyMoreGamesManger::isShowMoreGames(*engine));

  // FetchConfigs: score 0, the handler attached twice now, still one hand-off.
  auto* holder = engine->FindFirst<MyMoreGamesHolder>();
  engine->GetLog().Clear();
  holder->FetchConfigs();
  Settle();
  EXPECT_EQ(Count("new ser"), 2) << "two attachments, two runs";
  EXPECT_EQ(Count("calling more games"), 0);
  EXPECT_EQ(Entries().size(), 2u);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["userAttributes"]["score"], 10);
  EXPECT_EQ(requests[1]["userAttributes"]["score"], 0);

  // PASSED2 already 1: the board is shown at the answer even when the server says false.
  engine->Preferences().WriteInt("PASSED2", 1);
  Launch(kHolderAndManger);
  EXPECT_FALSE(engine->FindById("board")->IsShown());
  Settle();
  EXPECT_TRUE(engine->FindById("board")->IsShown());
}

TEST_F(MoreGamesTest, HolderHandsOnAtTheFirstAnswerWithTheSwitchOn) {
  server.Set({{"IsShowMoreGames", false}, {"isPassedReview2", true}, {"JsonText", Catalogue({server.Url("/icons/a.png")})}});
  Launch(kHolderAndManger);
  Settle();
  EXPECT_EQ(Count("calling more games"), 0);
  EXPECT_TRUE(engine->FindById("board")->IsShown());
  EXPECT_EQ(Pref("PASSED2"), 1);
  server.Set({{"IsShowMoreGames", true}, {"JsonText", ""}});
  engine->FindFirst<MyMoreGamesHolder>()->FetchConfigs();
  Settle();
  EXPECT_EQ(Count("calling more games"), 1) << "two attachments ran, one hand-off";
  EXPECT_EQ(Count("External file url is null or empty"), 1);
  EXPECT_TRUE(MyMoreGamesManger::isShowMoreGames(*engine)) << "set by the hand-off, empty text or not";
  EXPECT_TRUE(Entries().empty());
  EXPECT_FALSE(PanelShown());
}

// The class-level switches belong to the process: a scene loaded again starts a new
// holder that has handed nothing on yet, while the last server values still hold.
TEST_F(MoreGamesTest, ClassLevelSwitchesOutliveTheSceneAndANewHolderHandsOnAgain) {
  const std::string text = Catalogue({server.Url("/icons/a.png")});
  server.Set({{"IsShowMoreGames", true}, {"JsonText", text}});
  Launch(kHolderAndManger);
  Settle();
  ASSERT_EQ(Count("calling more games"), 1);

  server.Set({{"IsShowMoreGames", false}});
  engine->LoadScene(0);
  engine->Frame();
  EXPECT_TRUE(Entries().empty()) << "a new panel";
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(MyMoreGamesHolder::isShowMoreGames(*engine));
  EXPECT_EQ(MyMoreGamesHolder::JsonText(*engine), text);
  EXPECT_TRUE(MyMoreGamesManger::isShowMoreGames(*engine));
  Settle();
  EXPECT_FALSE(MyMoreGamesHolder::isShowMoreGames(*engine)) << "replaced by the new holder's answer";
  EXPECT_EQ(MyMoreGamesHolder::JsonText(*engine), "");
  EXPECT_TRUE(MyMoreGamesManger::isShowMoreGames(*engine)) << "only ever set";
  EXPECT_EQ(Count("calling more games"), 1);

  server.Set({{"IsShowMoreGames", true}, {"JsonText", text}});
  engine->LoadScene(0);
  Settle();
  EXPECT_EQ(Count("calling more games"), 2) << "the new holder had handed nothing on";
  EXPECT_EQ(EntryIndexes(), std::vector<std::int32_t>{0});
  EXPECT_TRUE(PanelShown());
}

TEST_F(MoreGamesTest, HolderStartsUpOnAnyInstalledKitAndDetachesEveryAttachment) {
  hmtest::ScriptedRemoteConfig& kit = LaunchScripted(kHolderAndManger);
  engine->RunFrames(3);
  EXPECT_EQ(kit.calls, (std::vector<std::string>{"initialise"}));
  kit.EndStep();
  engine->RunFrames(3);
  kit.EndStep();
  engine->RunFrames(3);
  // The request returns at once: the handler is attached after it, then "Called".
  EXPECT_EQ(kit.calls, (std::vector<std::string>{"initialise", "sign in", R"(older fetch {"score":10} {})", "attach older"}));
  EXPECT_EQ(Count("Called"), 1);
  EXPECT_EQ(kit.StepsUnderWay(), 0u);

  engine->FindFirst<MyMoreGamesHolder>()->FetchConfigs();
  EXPECT_EQ(kit.Attached(true), 2u);
  kit.config = {{"isPassedReview2", true}};
  kit.Announce(true, hm::ConfigOrigin::Remote);
  EXPECT_EQ(Count("new ser"), 2) << "once per attachment";
  EXPECT_TRUE(engine->FindById("board")->IsShown());
  kit.Announce(false, hm::ConfigOrigin::Remote);
  EXPECT_EQ(Count("new ser"), 2) << "the current interface's completions are not the holder's";

  engine->FindById("remote")->Destroy();
  engine->Frame();
  EXPECT_EQ(kit.Attached(true), 0u);
  kit.Announce(true, hm::ConfigOrigin::Remote);
  EXPECT_EQ(Count("new ser"), 2);
}

// The holder's scene may lack the board and the catalogue component: the switches are
// stored all the same, nothing is an error, and a hand-off that found no active
// component is not tried again.
TEST_F(MoreGamesTest, HolderWithoutBoardOrActiveCatalogueComponent) {
  hmtest::ScriptedRemoteConfig& kit = LaunchScripted(R"({"type": "MyMoreGamesHolder"})");
  for (int step = 0; step < 2; ++step) {
    engine->RunFrames(3);
    kit.EndStep();
  }
  engine->RunFrames(3);
  ASSERT_EQ(Count("Called"), 1);
  // A catalogue component on a hidden object is not found.
  auto& hidden = engine->FindById("templates")->Add<MyMoreGamesManger>();
  kit.config = {{"isPassedReview2", true}, {"IsShowMoreGames", true}, {"JsonText", Catalogue({server.Url("/icons/a.png")})}};
  kit.Announce(true, hm::ConfigOrigin::Remote);
  EXPECT_EQ(Pref("PASSED2"), 1);
  EXPECT_EQ(Count("calling more games"), 0);
  EXPECT_TRUE(Errors().empty()) << Errors()[0];

  engine->FindById("templates")->Show();
  engine->FindFirst<MyMoreGamesHolder>()->FetchConfigs();
  kit.Announce(true, hm::ConfigOrigin::Remote);
  EXPECT_EQ(Count("new ser"), 3) << "two attachments";
  EXPECT_EQ(Count("calling more games"), 0) << "the hand-off is not tried again";
  EXPECT_FALSE(MyMoreGamesManger::isShowMoreGames(*engine));
  EXPECT_TRUE(hidden.gamedatas.empty());
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

}  // namespace
}  // namespace hollowmere
