/*
 * Exercises the component that picks the playable character of a level and passes calls on to it.
 * On load it reads the saved index, activates that one character and points the enemies' heads at
 * it; later calls for camera, items, holders and animation act on the same character. Kill, revive
 * and throw calls queue numbered entries of the character and, for kill and revive, of the level
 * too, and the fixture records them in `fired`. Those entries run on the next frame, so a test has
 * to call Frame before it reads them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameLevel.h"
#include "MyGameMAnager.h"
#include "SaveKeys.h"

namespace hollowmere {
namespace {

using fixtures::Level;

TEST(LevelGameManager, FreshInstallPlaysCharacterZeroAndTheEnemiesLookAtIt) {
  hm::Engine engine;
  Level level(engine);
  EXPECT_EQ(level.gm->currentPlayerIndex, 0);
  EXPECT_TRUE(level.players[0]->IsActive());
  EXPECT_FALSE(level.players[1]->IsActive());
  EXPECT_EQ(level.gm->thirdPersonController.get(), level.players[0]->Get<hm::PlayerController>());
  EXPECT_EQ(level.gm->playerAnimator.get(), level.players[0]->Get<hm::Animator>());
  for (auto* head : level.heads) EXPECT_EQ(head->mainLookTarget.get(), &level.players[0]->GetTransform());
  EXPECT_EQ(engine.GetLog().ErrorCount(), 0u);
}

TEST(LevelGameManager, TheSavedCharacterPlaysAndOneOutsideTheListFallsBackToZero) {
  struct Case {
    std::int32_t saved;
    std::int32_t plays;
    std::size_t errors;
  };
  // Index 2 is the last of three characters and plays; 3, -1 and INT32_MAX fall outside, so
  // character 0 plays and one error is logged.
  for (const Case& c : {Case{2, 2, 0}, Case{3, 0, 1}, Case{-1, 0, 1}, Case{INT32_MAX, 0, 1}}) {
    hm::Engine engine;
    engine.Save().WriteInt(keys::CurrentPlayer, c.saved);
    Level level(engine);
    SCOPED_TRACE(c.saved);
    EXPECT_EQ(level.gm->currentPlayerIndex, c.plays);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(level.players[i]->IsActive(), i == c.plays);
    EXPECT_EQ(engine.GetLog().ErrorCount(), c.errors);
    EXPECT_EQ(engine.Save().ReadInt(keys::CurrentPlayer, -7), c.saved) << "the saved value is not rewritten";
  }
}

TEST(LevelGameManager, WithoutCharactersEveryOperationLogsAndNothingBreaks) {
  hm::Engine engine;
  // The scene is built by hand instead of by the fixture, so that the manager starts with no
  // characters.
  engine.SetBuildList({{"level", [](hm::Engine& e) {
                          e.CreateObject("level").Add<MyGameMAnager>();
                          return true;
                        }}});
  engine.LoadScene(0);
  engine.Frame();
  EXPECT_EQ(engine.GetLog().ErrorCount(), 1u) << "one error for the empty list on creation";
  auto* gm = engine.FindFirst<MyGameMAnager>();
  ASSERT_NE(gm, nullptr);
  gm->TriggerKillPlayer();
  gm->ShowItem(0);
  gm->EnableThrowManager(true);
  gm->PlayerJumpAnimator();
  gm->UpdateTavrin3Health();
  EXPECT_EQ(gm->ReturnItemManager(), nullptr);
  engine.Frame();
  // The calls need only add some errors between them; the test does not fix how many.
  EXPECT_GT(engine.GetLog().ErrorCount(), 1u);
}

TEST(LevelGameManager, AKillFiresLevelThenCharacterEntryAndAsksForAnAdvertOnce) {
  hm::Engine engine;
  engine.Save().WriteInt(keys::CurrentPlayer, 1);
  Level level(engine);
  level.gm->TriggerKillPlayer();  // no pacer yet: both entries, no advert
  engine.Frame();
  EXPECT_EQ(level.fired, (std::vector<std::string>{"level 0", "player1 0"}));

  level.fired.clear();
  auto& kit = engine.InstallKit<hm::AdsKit>(std::make_unique<hm::SimulatedAds>(engine));
  // The kit and a ready interstitial have to exist before the second kill, because the request is
  // made inside the call, not on the next frame.
  kit.SetInterstitialReady(true);
  engine.CreateObject("pacer").Add<MyAdsManager>();
  level.gm->TriggerKillPlayer();
  EXPECT_TRUE(level.fired.empty()) << "entries run from the next frame";
  EXPECT_EQ(kit.RequestCounts().interstitialShown, 1);
  engine.Frame();
  EXPECT_EQ(level.fired, (std::vector<std::string>{"level 0", "player1 0"}));
  EXPECT_EQ(engine.TimeScale(), 1.0f);
}

TEST(LevelGameManager, ReviveMovesToTheCheckpointFiresReviveEntriesAndResumesTime) {
  hm::Engine engine;
  Level level(engine);
  engine.SetTimeScale(0);
  level.gm->RevivePlayer(nullptr);
  EXPECT_EQ(engine.TimeScale(), 0.0f) << "an empty checkpoint does nothing at all";
  level.gm->RevivePlayer(&level.checkpoint->GetTransform());
  EXPECT_EQ(engine.TimeScale(), 1.0f);
  const hm::Vec3 at = level.Chosen().GetTransform().Position();
  EXPECT_FLOAT_EQ(at.x, 5);
  EXPECT_FLOAT_EQ(at.z, 7);
  EXPECT_EQ(level.Chosen().GetTransform().Rotation(), level.checkpoint->GetTransform().Rotation());
  engine.Frame();
  // Revive runs the character's entry before the level's, the reverse of the kill order above.
  EXPECT_EQ(level.fired, (std::vector<std::string>{"player0 1", "level 1"}));

  level.fired.clear();
  level.gm->EnableThrowManager(true);
  level.gm->EnableThrowManager(false);
  engine.Frame();
  // Entry 2 answers true and entry 3 false; both calls land in the same frame and keep their
  // order.
  EXPECT_EQ(level.fired, (std::vector<std::string>{"player0 2", "player0 3"}));
}

TEST(LevelGameManager, BossBarShowsTheDamageDealt) {
  hm::Engine engine;
  Level level(engine);
  level.boss->ChangeMaxHealth(1000);
  level.boss->ChangeHealth(300);
  level.gm->RestetTavrinPart3Health();
  EXPECT_EQ(level.boss->MaxHealth(), 700);
  EXPECT_EQ(level.boss->Health(), 700);
  EXPECT_EQ(level.bar->value, 0);
  // The bar shows 700 minus the health: 550 gives 150, full health gives 0 and a health of 0 gives
  // 700.
  for (const auto& [health, shown] : {std::pair{550.0f, 150.0f}, {700.0f, 0.0f}, {0.0f, 700.0f}}) {
    level.boss->ChangeHealth(health);
    level.gm->UpdateTavrin3Health();
    EXPECT_FLOAT_EQ(level.bar->value, shown) << health;
  }
}

TEST(LevelGameManager, FirstPersonSwitchesLocomotionItemsAndHoldersActOnTheChosen) {
  hm::Engine engine;
  // Playing character 2 instead of the default 0 shows that the calls reach the chosen character
  // rather than the first.
  engine.Save().WriteInt(keys::CurrentPlayer, 2);
  Level level(engine);
  auto* controller = level.players[2]->Get<hm::PlayerController>();
  level.gm->SetFirstPersonCamera(true);
  EXPECT_EQ(controller->GetLocomotion(), hm::Locomotion::OnlyStrafe);
  EXPECT_TRUE(controller->rotateByCamera);
  level.gm->SetFirstPersonCamera(false);
  EXPECT_EQ(controller->GetLocomotion(), hm::Locomotion::FreeWithStrafe);
  EXPECT_FALSE(controller->rotateByCamera);

  auto* items = level.players[2]->Get<MyMainPlayerItemsHolder>();
  level.gm->HideItem(1);
  EXPECT_FALSE(items->items[1]->IsShown());
  level.gm->ShowItem(1);
  EXPECT_TRUE(items->items[1]->IsShown());
  level.gm->ShowItem(2);  // beyond the list: an error, nothing else
  EXPECT_EQ(engine.GetLog().ErrorCount(), 1u);
  level.gm->ShowHidePlateReference(false);
  EXPECT_FALSE(level.players[2]->Get<MyPlayerHolderManager>()->plateHolder_Reference->IsShown());
  // Character 0 has its own plate reference, which must stay shown when the chosen character's is
  // hidden.
  EXPECT_TRUE(level.players[0]->Get<MyPlayerHolderManager>()->plateHolder_Reference->IsShown());
  level.gm->PlayerJumpAnimator();
  EXPECT_EQ(level.players[2]->Get<hm::Animator>()->lastState, "Jump");
}

TEST(LevelGameManager, GoingToTheMenuOrRestartingWhilePausedResumesTime) {
  for (bool restart : {false, true}) {
    hm::Engine engine;
    Level level(engine);
    engine.SetTimeScale(0);
    restart ? level.gm->Scene_Restart() : level.gm->Scene_MainMenu();
    // Time already runs again when the call returns; the scene index is read only after a frame.
    EXPECT_EQ(engine.TimeScale(), 1.0f);
    engine.Frame();
    EXPECT_EQ(engine.ActiveSceneIndex(), restart ? 1 : 0);
  }
}

}  // namespace
}  // namespace hollowmere
