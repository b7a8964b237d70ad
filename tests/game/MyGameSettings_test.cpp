/*
 * Checks the component behind checkpoints, revives, volume, camera sensitivity and pausing in a
 * fixture level. A checkpoint higher than those reached since the load pays ten coins times its
 * number, raises the stored best if it beats it and queues a notification. RevivePlayer spends a
 * life and moves the player to the checkpoint set earlier with SetLastCheckPoint, or opens the
 * shop when no life is left. Slider changes take effect when the matching Change call runs, which
 * also saves them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GameLevel.h"
#include "MyGameSettings.h"
#include "SaveKeys.h"

namespace hollowmere {
namespace {

using fixtures::Level;

TEST(LevelSettings, CheckpointsPayOncePerLoadAndOnlyWhenHigher) {
  hm::Engine engine;
  Level level(engine);
  auto& save = engine.Save();
  struct Step {
    std::int32_t id;
    std::int32_t coins, cups;
    const char* label;
  };
  // Checkpoint 1 pays 10 and 3 pays 30, making 40; going back to 2, repeating 3, or passing 0 or
  // -4 pays nothing.
  const Step steps[] = {{1, 10, 1, "1"}, {3, 40, 3, "3"}, {2, 40, 3, "3"}, {3, 40, 3, "3"}, {0, 40, 3, "3"}, {-4, 40, 3, "3"}};
  for (const Step& s : steps) {
    level.settings->AddCoinOnCheckPoint(s.id);
    SCOPED_TRACE(s.id);
    EXPECT_EQ(save.ReadInt(keys::Coins, 0), s.coins);
    EXPECT_EQ(save.ReadInt(keys::Cups, 0), s.cups);
    EXPECT_EQ(level.cups->text, s.label);
  }
  EXPECT_EQ(level.settings->currentCheckPoint, 3);
}

TEST(LevelSettings, TheNotificationReadsThePayAndShowsAfterItsDelayForFourSeconds) {
  hm::Engine engine;
  Level level(engine);
  level.settings->AddCoinOnCheckPoint(3);
  EXPECT_FALSE(level.hud->IsDisplayed());
  engine.Frame(0.05);
  EXPECT_FALSE(level.hud->IsDisplayed());
  // Now 0.15 s have passed and the text is up; 3.8 s later it still shows, and 0.2 s after that
  // the four seconds are over.
  engine.Frame(0.1);
  ASSERT_TRUE(level.hud->IsDisplayed());
  EXPECT_EQ(level.hud->DisplayedText(), "Checkpoint + 30");
  EXPECT_EQ(level.hud->DisplayedIcon().name, "CheckBox");
  engine.Frame(3.8);
  EXPECT_TRUE(level.hud->IsDisplayed());
  engine.Frame(0.2);
  EXPECT_FALSE(level.hud->IsDisplayed());
}

TEST(LevelSettings, BestCheckpointOnlyGrowsAndAHugeNumberPaysWithoutOverflow) {
  hm::Engine engine;
  engine.Save().WriteInt(keys::Cups, 5);
  engine.Save().WriteInt(keys::Coins, 7);
  Level level(engine);
  // Pay follows the progress of this load, not the stored best: checkpoint 3 adds 30 to 7 although
  // the best is already 5, which stays.
  level.settings->AddCoinOnCheckPoint(3);
  EXPECT_EQ(engine.Save().ReadInt(keys::Cups, 0), 5);
  EXPECT_EQ(engine.Save().ReadInt(keys::Coins, 0), 37);
  // Coins hold 37 here, so both ten times the number and the sum with the balance would pass the
  // int range and are held at its top.
  level.settings->AddCoinOnCheckPoint(INT32_MAX);
  EXPECT_EQ(engine.Save().ReadInt(keys::Coins, 0), INT32_MAX) << "10 x id is held at the largest int";
  EXPECT_EQ(engine.Save().ReadInt(keys::Cups, 0), INT32_MAX);
  engine.Frame(0.2);
  EXPECT_EQ(level.hud->DisplayedText(), "Checkpoint + 2147483647");
}

TEST(LevelSettings, ReviveSpendsALifeOnlyWhenItCanRevive) {
  struct Case {
    const char* name;
    std::int32_t lives;
    bool checkpoint;
    std::int32_t livesAfter;
    bool moved, shopShown;
  };
  // A life is taken only if a checkpoint is set, so two lives stay two without one; at 0 or -3
  // lives the shop opens with an error sound.
  for (const Case& c : {Case{"no lives", 0, true, 0, false, true}, Case{"one life", 1, true, 0, true, false},
                        Case{"no checkpoint", 2, false, 2, false, false}, Case{"below zero", -3, true, -3, false, true}}) {
    SCOPED_TRACE(c.name);
    hm::Engine engine;
    engine.Save().WriteInt(keys::Lifes, c.lives);
    Level level(engine);
    engine.SetTimeScale(0);
    if (c.checkpoint) level.settings->SetLastCheckPoint(&level.checkpoint->GetTransform());
    level.settings->RevivePlayer();
    EXPECT_EQ(engine.Save().ReadInt(keys::Lifes, 3), c.livesAfter);
    EXPECT_EQ(level.Chosen().GetTransform().Position().x == 5, c.moved);
    EXPECT_EQ(engine.TimeScale(), c.moved ? 1.0f : 0.0f);
    EXPECT_EQ(level.shop->IsShown(), c.shopShown);
    const auto& history = level.sfx->History();
    EXPECT_EQ(!history.empty() && history.back() == "once Error", c.shopShown);
    if (c.moved) {
      EXPECT_EQ(level.lives->text, "x0");
    }
  }
}

TEST(LevelSettings, SensitivityAndVolumesRestoreAndSave) {
  hm::Engine engine;
  Level level(engine);
  EXPECT_FLOAT_EQ(level.sfx->Volume(), 0.5f);
  EXPECT_FLOAT_EQ(level.audio->value, 0.5f);
  EXPECT_FLOAT_EQ(level.camera->value, 0.5f);
  // Touch sensitivity is half the slider value: 0.5 gives 0.25 and, further down, 1.0 gives 0.5.
  EXPECT_FLOAT_EQ(level.touch->sensitivityX, 0.25f);
  EXPECT_FLOAT_EQ(level.touch->sensitivityY, 0.25f);
  EXPECT_TRUE(level.camera->Move(1.0f));
  level.settings->Change_Sensitivity();
  EXPECT_FLOAT_EQ(level.touch->sensitivityX, 0.5f);
  EXPECT_FLOAT_EQ(level.touch->sensitivityY, 0.5f);
  EXPECT_FLOAT_EQ(engine.Save().ReadFloat(keys::CameraSens, 0), 1.0f);
  EXPECT_TRUE(level.audio->Move(0.2f));
  level.settings->Change_Audio();
  EXPECT_FLOAT_EQ(level.sfx->Volume(), 0.2f);
  EXPECT_FLOAT_EQ(engine.Save().ReadFloat(keys::AudioSFX, 0), 0.2f);
  level.settings->PauseGame(0);
  EXPECT_EQ(engine.TimeScale(), 0.0f);
  level.settings->PauseGame(1);
  EXPECT_EQ(engine.TimeScale(), 1.0f);
  const std::size_t errors = engine.GetLog().ErrorCount();
  // Negative scales are refused, each with an error, and the time scale stays as it was.
  for (std::int32_t below : {-1, INT32_MIN}) level.settings->PauseGame(below);
  EXPECT_EQ(engine.TimeScale(), 1.0f) << "time never runs backwards";
  ASSERT_EQ(engine.GetLog().ErrorCount(), errors + 2);
  EXPECT_NE(engine.GetLog().Lines().back().text.find("PauseGame(-2147483648) is refused"), std::string::npos);
}

}  // namespace
}  // namespace hollowmere
