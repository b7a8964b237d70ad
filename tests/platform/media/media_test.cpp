#include <gtest/gtest.h>

#include <limits>

#include "core/Engine.h"
#include "kits/controller/DelayedEventList.h"
#include "media/Audio.h"
#include "media/Controls.h"

namespace hm {
namespace {

TEST(Controls, ClicksAndMovesAreRefusedWhenTheControlCannotBeUsed) {
  enum class Block { None, HiddenParent, Disabled, NotInteractable };
  for (Block block : {Block::None, Block::HiddenParent, Block::Disabled, Block::NotInteractable}) {
    SCOPED_TRACE(static_cast<int>(block));
    Engine engine;
    SceneObject& panel = engine.CreateObject("panel");
    SceneObject& o = engine.CreateObject("control", &panel);
    Button& button = o.Add<Button>();
    Slider& slider = o.Add<Slider>();
    int clicks = 0, moves = 0;
    button.onClick.Add([&] { ++clicks; });
    slider.onValueChanged.Add([&] { ++moves; });
    if (block == Block::HiddenParent) panel.Hide();
    if (block == Block::Disabled) button.SetEnabled(false), slider.SetEnabled(false);
    if (block == Block::NotInteractable) button.interactable = slider.interactable = false;
    const bool usable = block == Block::None;
    EXPECT_EQ(button.Click(), usable);
    EXPECT_EQ(slider.Move(0.7f), usable);
    EXPECT_EQ(clicks, usable ? 1 : 0);
    EXPECT_EQ(moves, usable ? 1 : 0);
    EXPECT_FLOAT_EQ(slider.value, usable ? 0.7f : 0.0f);
  }
}

TEST(Controls, SliderValuesStayInTheirRangeAndOnlyThePlayersMoveRunsWiring) {
  Engine engine;
  SceneObject& o = engine.CreateObject("s");
  o.Hide();
  Slider& slider = o.Add<Slider>();
  slider.minValue = 1;
  slider.maxValue = 2;
  slider.value = 5;  // as a scene file may set it
  int moves = 0;
  slider.onValueChanged.Add([&] { ++moves; });
  o.Show();
  EXPECT_FLOAT_EQ(slider.value, 2);
  slider.SetValue(-3);
  EXPECT_FLOAT_EQ(slider.value, 1);
  slider.SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(slider.value, 1);
  EXPECT_EQ(moves, 0);
  slider.Move(1.5f);
  EXPECT_EQ(moves, 1);
}

TEST(Audio, VolumeIsHeldWithinZeroAndOneAndRequestsAreRecorded) {
  Engine engine;
  AudioSource& source = engine.CreateObject("a").Add<AudioSource>();
  source.SetVolume(1.5f);
  EXPECT_FLOAT_EQ(source.Volume(), 1);
  source.SetVolume(-1);
  EXPECT_FLOAT_EQ(source.Volume(), 0);
  source.clip = {"Theme"};
  source.Play();
  source.PlayOnce({"Click"});
  source.Stop();
  EXPECT_EQ(source.History(), (std::vector<std::string>{"play Theme", "once Click", "stop"}));
  EXPECT_FALSE(source.IsPlaying());
}

TEST(DelayedEventList, FiresAfterItsDelayAndNotWhenItCannot) {
  struct Case {
    const char* name;
    int index;
    bool disable;
    bool hide;
    int framesToRun;  // at 10 frames per second
    int expected;
  };
  const Case cases[] = {
      {"delay 0 waits for the next frame", 0, false, false, 0, 0},
      {"delay 0 runs on the next frame", 0, false, false, 1, 1},
      {"delay 0.5 not yet after 0.4 s", 1, false, false, 4, 0},
      {"delay 0.5 after 0.5 s", 1, false, false, 5, 1},
      {"index beyond the list", 2, false, false, 10, 0},
      {"negative index", -1, false, false, 10, 0},
      {"disabled list", 0, true, false, 10, 0},
      {"inactive object", 0, false, true, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine;
    engine.SetTargetFrameRate(10);
    SceneObject& o = engine.CreateObject("list");
    DelayedEventList& list = o.Add<DelayedEventList>();
    int runs = 0;
    list.entries.resize(2);
    list.entries[0].actions.Add([&] { ++runs; });
    list.entries[1].delay = 0.5f;
    list.entries[1].actions.Add([&] { ++runs; });
    if (c.disable) list.SetEnabled(false);
    if (c.hide) o.Hide();
    list.Fire(c.index);
    EXPECT_EQ(runs, 0) << "firing returns at once";
    engine.RunFrames(c.framesToRun);
    EXPECT_EQ(runs, c.expected);
  }
}

// Fires a list from its creation step, as the menu does with its first-launch actions.
struct FiresOnCreate : Component {
  DelayedEventList* list = nullptr;
  void OnCreate() override { list->Fire(0); }
};

TEST(DelayedEventList, ACallerThatComesToLifeFirstStillReachesTheList) {
  enum class Place { LaterObject, ChildOfCaller, LaterOnCallerObject, LaterHiddenObject };
  for (Place place : {Place::LaterObject, Place::ChildOfCaller, Place::LaterOnCallerObject, Place::LaterHiddenObject}) {
    SCOPED_TRACE(static_cast<int>(place));
    Engine engine;
    int runs = 0;
    engine.SetBuildList({{"scene", [&](Engine& e) {
                            SceneObject& caller = e.CreateObject("caller");
                            FiresOnCreate& fires = caller.Add<FiresOnCreate>();
                            SceneObject* home = &caller;
                            if (place == Place::LaterObject || place == Place::LaterHiddenObject)
                              home = &e.CreateObject("list");
                            if (place == Place::ChildOfCaller) home = &e.CreateObject("list", &caller);
                            if (place == Place::LaterHiddenObject) home->Hide();
                            DelayedEventList& list = home->Add<DelayedEventList>();
                            list.entries.resize(1);
                            list.entries[0].actions.Add([&] { ++runs; });
                            fires.list = &list;
                            return true;
                          }}});
    engine.LoadScene(0);
    engine.RunFrames(2);
    EXPECT_EQ(runs, place == Place::LaterHiddenObject ? 0 : 1);
  }
}

}  // namespace
}  // namespace hm
