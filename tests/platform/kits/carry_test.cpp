// The character standing on a kinematic body that moves: carried along by it, through the
// engine's frame loop.
#include <gtest/gtest.h>

#include "core/Engine.h"
#include "input/Input.h"
#include "kits/controller/PlayerController.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"

namespace hm {
namespace {

// A floor, a kinematic platform 4 square whose top is 0.5 above it, and a character standing
// in the middle of the platform, its capsule and body as the shipped characters have them.
struct Deck {
  Engine engine;
  SceneObject& platform = engine.CreateObject("platform");
  SceneObject& hero = engine.CreateObject("hero");
  PlayerController* player = nullptr;

  Deck() {
    SceneObject& floor = engine.CreateObject("floor");
    floor.GetTransform().SetPosition({0, -0.5f, 0});
    floor.Add<Collider>().size = {80, 1, 80};
    platform.GetTransform().SetPosition({0, 0.25f, 0});
    platform.Add<Collider>().size = {4, 0.5f, 4};
    platform.Add<RigidBody>().kinematic = true;
    hero.GetTransform().SetPosition({0, 0.52f, 0});
    player = &hero.Add<PlayerController>();
    Collider& c = hero.Add<Collider>();
    c.shape = "capsule";
    c.radius = 0.4f;
    c.height = 1.8f;
    c.center = {0, 0.92f, 0};
    c.friction = 0;
    RigidBody& body = hero.Add<RigidBody>();
    body.mass = 70;
    body.gravity = false;
    body.freezeRotation = true;
    body.linearDrag = 2;
    Run(0.5, {});  // settled on the platform
  }

  // Frames of one fixed step, the platform moved by `velocity` and turned by `turn` degrees a
  // second before each, as a level's mover writes its pose.
  void Run(double seconds, Vec3 velocity, float turn = 0) {
    const double dt = engine.FixedStep();
    for (int i = 0; i < static_cast<int>(seconds / dt + 0.5); ++i) {
      Transform& t = platform.GetTransform();
      t.SetPosition(t.Position() + velocity * static_cast<float>(dt));
      if (turn != 0) t.SetRotation(Quat::AngleAxis(turn * static_cast<float>(dt), Vec3::Up()) * t.Rotation());
      engine.Frame(dt);
    }
  }
  Vec3 Feet() const { return player->Feet(); }
};

TEST(Carried, AMovingPlatformCarriesTheCharacterAlongAndUp) {
  const struct {
    const char* what;
    Vec3 velocity;
  } cases[] = {
      {"sideways", {1.5f, 0, 0}},
      {"a lift going up", {0, 0.5f, 0}},
      {"a lift going down", {0, -0.2f, 0}},
  };
  for (const auto& c : cases) {
    Deck d;
    const Vec3 start = d.Feet(), platformStart = d.platform.GetTransform().Position();
    d.Run(2, c.velocity);
    const Vec3 moved = d.platform.GetTransform().Position() - platformStart;
    EXPECT_NEAR(d.Feet().x - start.x, moved.x, 0.05f) << c.what;
    EXPECT_NEAR(d.Feet().y - start.y, moved.y, 0.05f) << c.what;
    EXPECT_NEAR(d.Feet().z - start.z, moved.z, 0.05f) << c.what;
    EXPECT_TRUE(d.player->IsGrounded()) << c.what;
  }
}

TEST(Carried, ATurningPlatformTakesTheCharacterRoundWithIt) {
  Deck d;
  d.hero.GetTransform().SetPosition({1, 0.52f, 0});  // off the middle, towards +x
  d.Run(0.5, {});
  d.Run(1, {}, 90);  // a quarter turn to the right: +x goes round to -z
  EXPECT_NEAR(d.Feet().x, 0, 0.1f);
  EXPECT_NEAR(d.Feet().z, -1, 0.1f);
}

TEST(Carried, OffThePlatformNothingCarriesTheCharacter) {
  Deck d;
  // It walks off the platform's edge onto the floor (forward: no camera, so where it faces),
  // then the platform moves away.
  ASSERT_TRUE(Input::Of(d.engine).SetStick(0, 1).Ok());
  d.Run(1.2, {});
  Input::Of(d.engine).ReleaseStick();
  d.Run(1, {});
  const Vec3 there = d.Feet();
  ASSERT_GT(there.z, 2.5f);
  ASSERT_LT(there.y, 0.1f);  // down on the floor
  d.Run(1, {2, 0, 0});
  EXPECT_NEAR(d.Feet().x, there.x, 0.02f);
  EXPECT_NEAR(d.Feet().z, there.z, 0.02f);
}

}  // namespace
}  // namespace hm
