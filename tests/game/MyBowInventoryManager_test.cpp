/*
 * Checks a one-shot switch: a SetEnableObject call whose argument differs from the object's own
 * active state shows the linked sound object once, and ResetValue re-arms it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MyBowInventoryManager.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

TEST(BowInventory, ShowsItsSoundOnceForTheOtherStateUntilReset) {
  hm::Engine engine;
  hm::SceneObject& sound = engine.CreateObject("sound");
  sound.Hide();
  auto& bow = engine.CreateObject("bow").Add<MyBowInventoryManager>();
  bow.AudioSourceObject = &sound;
  bow.SetEnableObject(true);  // its object is active: the same state
  EXPECT_FALSE(sound.IsShown());
  bow.SetEnableObject(false);
  EXPECT_TRUE(sound.IsShown());
  EXPECT_TRUE(bow.resetValue);
  // Hiding the sound by hand lets the next call prove that the latch, not the object's visibility,
  // blocks a second show.
  sound.Hide();
  bow.SetEnableObject(false);
  EXPECT_FALSE(sound.IsShown()) << "a one-shot";
  bow.ResetValue();
  bow.SetEnableObject(false);
  EXPECT_TRUE(sound.IsShown());
}

}  // namespace
}  // namespace hollowmere
