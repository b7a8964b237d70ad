/*
 * Checks that a door plays its animation and sound only when a call changes its state, and that
 * the blocking object is shown exactly while the door is closed. The steps of a case run on one
 * Door, so each starts from the state the step before it left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MyOpenDoor.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

struct Door {
  // Members are initialised in the order they are declared, so the engine must come first, then
  // the objects, then the components added to them.
  hm::Engine engine;
  hm::SceneObject& object = engine.CreateObject("door");
  hm::SceneObject& blocker = engine.CreateObject("blocker");
  hm::AnimationPlayer& animation = object.Add<hm::AnimationPlayer>();
  hm::AudioSource& sound = object.Add<hm::AudioSource>();
  MyOpenDoor& door = object.Add<MyOpenDoor>();

  explicit Door(bool open) {
    animation.clips = {{"open"}, {"close"}};
    door.sfx = &sound;
    door.OpenClip = {"Creak"};
    door.CloseClip = {"Slam"};
    door.blockObject = &blocker;
    door.isDoorOpen = open;
    // The blocker is set by hand to agree with the starting state, since the steps compare it with
    // isDoorOpen even when a call does nothing.
    blocker.SetShown(!open);
    engine.Frame();  // the first frame finds the animation
  }
};

TEST(Door, OpensAndClosesOnceEachWay) {
  struct Step {
    bool open;  // OpenDoor, else CloseDorr
    const char* sound;  // nullptr: nothing happens
    bool blockerShown;
  };
  struct Case {
    bool startsOpen;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {false, {{true, "once Creak", false}, {true, nullptr, false}, {false, "once Slam", true}, {false, nullptr, true}}},
      {true, {{true, nullptr, false}, {false, "once Slam", true}, {true, "once Creak", false}}},
  };
  for (const Case& c : cases) {
    Door d(c.startsOpen);
    for (const Step& s : c.steps) {
      // The history only grows, so its size tells a repeated sound from a call that did nothing.
      const std::size_t before = d.sound.History().size();
      s.open ? d.door.OpenDoor() : d.door.CloseDorr();
      if (s.sound) {
        ASSERT_EQ(d.sound.History().size(), before + 1);
        EXPECT_EQ(d.sound.History().back(), s.sound);
        EXPECT_EQ(d.animation.lastPlayed, s.open ? "open" : "close");
      } else {
        EXPECT_EQ(d.sound.History().size(), before);
      }
      EXPECT_EQ(d.blocker.IsShown(), s.blockerShown);
      EXPECT_EQ(d.door.isDoorOpen, !s.blockerShown);
    }
  }
  Door d(false);
  EXPECT_EQ(d.engine.GetLog().ErrorCount(), 0u);
}

}  // namespace
}  // namespace hollowmere
