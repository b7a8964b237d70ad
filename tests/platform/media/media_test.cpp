/*
 * Drives buttons, sliders and an audio source from code and checks which requests they accept, how
 * they limit their values and which listeners run. Each test builds its own Engine, and the loop
 * builds one per case, so no state passes from one to the next.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/Engine.h"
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
    // Only the parent is hidden here, so the refusal has to come from the state above the control.
    if (block == Block::HiddenParent) panel.Hide();
    if (block == Block::Disabled) button.SetEnabled(false), slider.SetEnabled(false);
    if (block == Block::NotInteractable) button.interactable = slider.interactable = false;
    const bool usable = block == Block::None;
    EXPECT_EQ(button.Click(), usable);
    EXPECT_EQ(slider.Move(0.7f), usable);
    EXPECT_EQ(clicks, usable ? 1 : 0);
    EXPECT_EQ(moves, usable ? 1 : 0);
    // 0 is the value before the move: a refused move must not store its number either.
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
  // The object was hidden while its fields were filled in; 5 must be down at the maximum, 2, once
  // it is shown.
  o.Show();
  EXPECT_FLOAT_EQ(slider.value, 2);
  slider.SetValue(-3);
  EXPECT_FLOAT_EQ(slider.value, 1);
  // NaN compares false with both ends of the range, so a plain clamp could let it through.
  slider.SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(slider.value, 1);
  EXPECT_EQ(moves, 0);
  EXPECT_TRUE(slider.Move(1.5f));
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

}  // namespace
}  // namespace hm
