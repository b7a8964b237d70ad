// The expectations on what no label shows: rotation, animations, HUD notifications,
// forces and torques, and `look` on an id that more than one object has.
#include <gtest/gtest.h>

#include "00_Hollowmere/MyScripts/MyAdsManager.h"
#include "AllComponents.h"
#include "Session.h"
#include "SessionLine.h"
#include "core/SceneObject.h"
#include "kits/hud/PickupNotifier.h"
#include "media/AnimationPlayer.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"

namespace hollowmere {
namespace {

// `session` is built from `engine`, so the order of these two members matters. Each test makes its
// own stage and shares no objects with the others.
struct Stage {
  hm::Engine engine;
  Session session{engine, AllComponents()};

  // Name and id get the same text. Nothing here refuses a repeated id, which the test of shared
  // ids depends on.
  hm::SceneObject& Make(const std::string& id) {
    hm::SceneObject& o = engine.CreateObject(id);
    o.id = id;
    return o;
  }

  Session::Result Run(const std::string& line) { return RunLine(session, line); }
  // The failure text of a line that must fail.
  std::string Failure(const std::string& line) {
    // The check is `EXPECT_FALSE` because gtest's fatal assertions cannot be used in a function
    // that returns a value. A line that wrongly passes is reported, and its message still goes
    // back to the caller.
    const Session::Result r = Run(line);
    EXPECT_FALSE(r.ok) << line;
    return r.message;
  }
};

// The expected triple is the rotation axis multiplied by the angle in degrees, so 90 degrees about
// y is (0, 90, 0). Asking for 90.5 with tolerance 1 passes, while the same 90 degrees about x
// fails. An object that was never turned reads as exactly zero.
TEST(ObservedExpectations, RotationAsAnAxisScaledByItsAngle) {
  Stage s;
  s.Make("door").GetTransform().SetRotation(hm::Quat::AngleAxis(90, {0, 1, 0}));
  s.Make("plain");
  EXPECT_TRUE(s.Run("expect rotation door 0 90 0 0.01").ok);
  EXPECT_TRUE(s.Run("expect rotation door 0 90.5 0 1").ok);
  EXPECT_TRUE(s.Run("expect rotation plain 0 0 0 0").ok);
  EXPECT_EQ(s.Failure("expect rotation door 0 0 0 1"), "found (0.0, 90.0, 0.0)");
  EXPECT_EQ(s.Failure("expect rotation door 90 0 0 1"), "found (0.0, 90.0, 0.0)");
  EXPECT_EQ(s.Failure("expect rotation gone 0 0 0 1"), "no object with id 'gone' in the scene");
}

TEST(ObservedExpectations, AnimationsAndNotificationsSinceTheLastTimeAdvance) {
  Stage s;
  hm::SceneObject& door = s.Make("door");
  auto& player = door.Add<hm::AnimationPlayer>();
  player.clips = {{"open"}, {"close"}};
  auto& hud = s.Make("hud").Add<hm::PickupNotifier>();
  s.Make("wall");
  ASSERT_TRUE(player.Play("open"));
  // A clip counts as soon as `Play` is called, with no frame in between. The next `frames` line
  // starts a new, empty list.
  EXPECT_TRUE(s.Run("expect animations door [\"open\"]").ok);
  ASSERT_TRUE(s.Run("frames 1").ok);
  EXPECT_TRUE(s.Run("expect animations door []").ok);
  ASSERT_TRUE(player.Play("close"));
  ASSERT_TRUE(player.Play("open"));
  // The whole list is compared in the order of play, so naming just one of the two clips fails on
  // the next line.
  EXPECT_TRUE(s.Run("expect animations door [\"close\", \"open\"]").ok);
  EXPECT_EQ(s.Failure("expect animations door [\"open\"]"), "found [\"close\", \"open\"]");
  // An object that can play nothing is an error, even against the empty list, so a mistyped id
  // cannot pass as "played nothing".
  EXPECT_EQ(s.Failure("expect animations wall []"), "'wall' has no animation player or animator");

  hud.ShowNotification("Checkpoint + 10", {}, 0.1f, 4);
  hud.ShowNotification("Checkpoint + 20", {}, 0.1f, 4);  // replaces the first before it shows
  // A notification counts once it appears on screen, not when it is requested, so the list stays
  // empty until time advances.
  EXPECT_TRUE(s.Run("expect notifications []").ok);
  ASSERT_TRUE(s.Run("seconds 1").ok);
  EXPECT_TRUE(s.Run("expect notifications [\"Checkpoint + 20\"]").ok);
  ASSERT_TRUE(s.Run("seconds 5").ok);
  // The five seconds brought nothing new, so the list no longer holds what the previous advance
  // showed.
  EXPECT_EQ(s.Failure("expect notifications [\"Checkpoint + 20\"]"), "found []");
}

TEST(ObservedExpectations, TheLastForceAndTorqueAppliedInLookAndExpectations) {
  Stage s;
  hm::SceneObject& box = s.Make("box");
  box.Add<hm::Collider>();
  auto& body = box.Add<hm::RigidBody>();
  // Gravity is off so that the test's own pushes are what moves the body.
  body.gravity = false;
  s.engine.Frame(s.engine.FixedStep());
  EXPECT_TRUE(s.Run("expect force box 0 0 0 0").ok);
  body.AddForce({0, 0, 500});
  body.AddTorque({0, 2, 0}, hm::ForceMode::Impulse);
  EXPECT_TRUE(s.Run("expect force box 0 0 0 0").ok) << "pending until a step applies it";
  // The world is stepped directly, so exactly one physics step lies between applying the pushes
  // and reading them.
  hm::PhysicsWorld::Of(s.engine).Step(0.02f);
  EXPECT_TRUE(s.Run("expect force box 0 0 500 0.001").ok);
  // `expect torque` does not count impulses; `look` reports them separately as "torque impulse".
  EXPECT_TRUE(s.Run("expect torque box 0 0 0 0").ok) << "the torque was an impulse";
  EXPECT_EQ(s.Failure("expect force box 0 0 400 1"), "found (0.0, 0.0, 500.0)");
  const std::string look = s.Run("look").output;
  EXPECT_NE(look.find(", force (0.0, 0.0, 500.0), torque impulse (0.0, 2.0, 0.0)"), std::string::npos) << look;
  // A second step with nothing applied replaces the record, so the force reads zero again instead
  // of keeping the last push.
  hm::PhysicsWorld::Of(s.engine).Step(0.02f);
  EXPECT_TRUE(s.Run("expect force box 0 0 0 0").ok) << "a step that pushes nothing";
}

TEST(ObservedExpectations, ClassLevelValuesReadAsFields) {
  Stage s;
  s.Make("ads").Add<MyAdsManager>();
  // The setter takes the engine and no object, yet the line below reads the value through the
  // object `ads` with the usual Type.field form.
  MyAdsManager::SetAdsIntervalTime(s.engine, 12.5f);
  EXPECT_TRUE(s.Run("expect field ads MyAdsManager.AdsIntervalTime 12.5").ok);
  EXPECT_TRUE(s.Run("expect field ads MyAdsManager.Adsincrement 1").ok);
  EXPECT_TRUE(s.Run("expect field ads MyAdsManager.AdsFrequency 1").ok) << "instance fields as before";
  EXPECT_EQ(s.Failure("expect field ads MyAdsManager.AdsIntervalTime 30"), "found 12.5");
  const std::string unknown = s.Failure("expect field ads MyAdsManager.Interval 1");
  // The message for an unknown field offers the class-level names too, marked as such.
  EXPECT_NE(unknown.find("AdsIntervalTime (class-level)"), std::string::npos) << unknown;
  EXPECT_FALSE(s.Run("fire ads MyAdsManager.AdsIntervalTime").ok) << "a class-level value is no event";
}

TEST(ObservedExpectations, LookSaysWhichObjectAnIdSharedByMoreReaches) {
  Stage s;
  hm::SceneObject& first = s.Make("ads");
  s.Make("ads");
  s.Make("alone");
  const std::string look = s.Run("look").output;
  EXPECT_NE(look.find("  ads (id of 2 objects: scripts reach this one)\n"), std::string::npos) << look;
  EXPECT_NE(look.find("  ads (id of 2 objects: scripts reach another)\n"), std::string::npos) << look;
  // `alone` shares its id with nobody and has nothing to show, so `look` counts it instead of
  // listing it.
  EXPECT_NE(look.find("  and 1 more active object"), std::string::npos) << "one that shows nothing, alone: " << look;
  // The object created first is the one scripts reach, matching the note `look` gives it.
  EXPECT_EQ(s.engine.FindById("ads"), &first);
}

}  // namespace
}  // namespace hollowmere
