#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "00_Hollowmere/MyScripts/MyTimerManager.h"
#include "SaveKeys.h"
#include "TempFolder.h"
#include "core/Engine.h"
#include "store/SaveStore.h"

namespace hollowmere {
namespace {

TEST(RunTimer, ClockLabelRunsOneSecondAhead) {
  struct Case {
    float time;
    const char* text;
  } cases[] = {
      {0, "00 : 01"},          {0.5f, "00 : 01"},       {58.99f, "00 : 59"},
      {59, "01 : 00"},         {3599.5f, "60 : 00"},    {6000, "100 : 01"},
      {5999, "100 : 00"},      {1e30f, "2147483647 : "},  // minutes held at the top of the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(MyTimerManager::ClockText(c.time).substr(0, std::string(c.text).size()), c.text);
  }
  EXPECT_EQ(MyTimerManager::ClockText(1e30f).size(), std::string("2147483647 : 00").size());
}

TEST(RunTimer, WholeMinutesDropTheFractionAndSaturate) {
  struct Case {
    float seconds;
    std::int32_t minutes;
  } cases[] = {{0, 0},      {59.9f, 0},  {60, 1},          {119.99f, 1}, {5999.9f, 99},
               {-5.5f, 0},  {-120, -2},  {1e30f, INT32_MAX / 60}, {3e9f, INT32_MAX / 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(MyTimerManager::WholeMinutes(c.seconds), c.minutes);
  }
}

struct Timer {
  hm::Engine engine;
  hm::TextLabel* clock = nullptr;
  hm::TextLabel* best = nullptr;
  MyTimerManager* timer = nullptr;

  explicit Timer(hm::EngineOptions options = {}, float start = 0) : engine(std::move(options)) {
    clock = &engine.CreateObject("clock").Add<hm::TextLabel>();
    best = &engine.CreateObject("best").Add<hm::TextLabel>();
    hm::SceneObject& o = engine.CreateObject("timer");
    timer = &o.Add<MyTimerManager>();
    timer->timeLeft = start;
    timer->timerText = clock;
    timer->bestTimeText = best;
  }
};

TEST(RunTimer, ClockAdvancesByGameTime) {
  Timer t;
  EXPECT_FALSE(t.timer->timerOn);
  t.engine.Frame();
  EXPECT_TRUE(t.timer->timerOn) << "the first frame starts it";
  EXPECT_EQ(t.clock->text, "00 : 01");
  t.engine.RunSeconds(60 - 1.0 / 30);
  EXPECT_NEAR(t.timer->timeLeft, 60, 1e-3f);
  EXPECT_EQ(t.clock->text.substr(0, 4), "01 :");

  // Fast mode: 10 seconds of game time advance the clock by 5.
  t.timer->SetFastTime(true);
  float before = t.timer->timeLeft;
  t.engine.RunSeconds(10);
  EXPECT_NEAR(t.timer->timeLeft - before, 5, 1e-3f);
  t.timer->SetFastTime(false);

  // A paused game holds the clock; so does StopTimer(false), keeping its label.
  t.engine.SetTimeScale(0);
  before = t.timer->timeLeft;
  t.engine.RunSeconds(5);
  EXPECT_EQ(t.timer->timeLeft, before);
  t.engine.SetTimeScale(1);
  t.timer->StopTimer(false);
  const std::string label = t.clock->text;
  t.engine.RunSeconds(5);
  EXPECT_EQ(t.timer->timeLeft, before);
  EXPECT_EQ(t.clock->text, label);
  t.timer->StopTimer(true);
  t.engine.RunSeconds(1);
  EXPECT_NEAR(t.timer->timeLeft - before, 1, 1e-3f);

  // The text is made once a second but written every frame: another text lasts a frame.
  t.clock->text = "changed";
  t.engine.Frame();
  EXPECT_EQ(t.clock->text, MyTimerManager::ClockText(t.timer->timeLeft));
}

// The label is worked out only when its second may change: frame by frame it must still
// read what the clock says, across minutes and where a float's steps grow coarse.
TEST(RunTimer, TheLabelReadsTheClockAtEveryFrame) {
  for (const float start : {0.0f, 58.4f, 118.97f, 3538.5f, 1048570.0f, 16777000.0f}) {
    SCOPED_TRACE(start);
    Timer t({}, start);
    for (int frame = 0; frame < 400; ++frame) {
      t.engine.Frame(frame % 7 == 0 ? 0.011 : 1.0 / 30);
      ASSERT_EQ(t.clock->text, MyTimerManager::ClockText(t.timer->timeLeft)) << "frame " << frame;
    }
  }
}

TEST(RunTimer, NegativeOrHugeTimesAreSafe) {
  Timer frozen({}, -3);
  frozen.clock->text = "scene text";
  frozen.engine.RunSeconds(2);
  EXPECT_EQ(frozen.timer->timeLeft, -3);
  EXPECT_EQ(frozen.clock->text, "scene text");

  Timer huge({}, 1e30f);
  huge.engine.RunFrames(3);
  EXPECT_EQ(huge.clock->text.substr(0, 13), "2147483647 : ");
  huge.timer->GameFinished();
  EXPECT_EQ(huge.best->text, "Your Best Time: 999 Minutes") << "no overflow makes it a record";
  EXPECT_FALSE(huge.engine.Save().Has(keys::BestTimeScore));
}

TEST(RunTimer, BestTimeAcrossLaunches) {
  const test::TempFolder temp("hm-timer");
  const std::filesystem::path folder = temp.path();
  struct Launch {
    float seconds;
    const char* shown;
    std::optional<int> stored;  // after the finish
    int readBack;               // bestTimeScore after the finish: the value read before it
  } launches[] = {
      {60 * 998 + 30, "Your Best Time: 998 Minutes", 998, 999},  // first finish: anything under 999 counts
      {60 * 998 + 59, "Your Best Time: 998 Minutes", 998, 998},  // as many minutes: no new best
      {125, "Your Best Time: 2 Minutes", 2, 998},
      {59.9f, "Your Best Time: 0 Minutes", 0, 2},                // label read 01 : 00, yet 0 minutes
      {10, "Your Best Time: 0 Minutes", 0, 0},                   // nothing beats 0
  };
  for (const Launch& l : launches) {
    SCOPED_TRACE(l.seconds);
    hm::EngineOptions options;
    options.openSave = [&folder](hm::Log& log) { return hm::OpenSaveStore(folder, log); };
    Timer t(options, l.seconds);
    t.timer->GameFinished();
    EXPECT_EQ(t.best->text, l.shown);
    EXPECT_EQ(t.timer->bestTimeScore, l.readBack);
    EXPECT_EQ(t.engine.Save().ReadInt(keys::BestTimeScore, -1), l.stored.value_or(-1));
  }
}

}  // namespace
}  // namespace hollowmere
