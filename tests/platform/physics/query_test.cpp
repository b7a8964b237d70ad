// What code asks of the world between steps (rays, sweeps, overlaps with volumes), and the
// trigger volumes it tests after each step.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Engine.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "physics/TriggerVolume.h"

namespace hm {
namespace {

SceneObject& Box(Engine& e, const char* name, Vec3 at, Vec3 size) {
  SceneObject& o = e.CreateObject(name);
  o.GetTransform().SetPosition(at);
  o.Add<Collider>().size = size;
  return o;
}

// A floor whose top is y = 0, a wall across z = 5 (from 4.5 to 5.5) and a body standing
// before it; none of it stepped yet.
struct Room {
  Engine engine;
  SceneObject& floor = Box(engine, "floor", {0, -0.5f, 0}, {40, 1, 40});
  SceneObject& wall = Box(engine, "wall", {0, 1, 5}, {10, 2, 1});
  SceneObject& body = [this]() -> SceneObject& {
    SceneObject& o = Box(engine, "body", {0, 1, 0}, {1, 2, 1});
    o.Add<RigidBody>().gravity = false;
    return o;
  }();
  PhysicsWorld& world = PhysicsWorld::Of(engine);
};

TEST(PhysicsQueries, ARayMeetsTheFirstThingOnItsWayAndSkipsWhatItIsToldTo) {
  Room r;  // queried before any step: the world takes in what came first
  auto hit = r.world.RayCast({0, 1, -3}, {0, 1, 10});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object, &r.body);
  EXPECT_NEAR(hit->point.z, -0.5f, 1e-3f);
  EXPECT_NEAR(hit->normal.z, -1, 1e-3f);
  EXPECT_NEAR(hit->fraction, 2.5f / 13, 1e-3f);

  hit = r.world.RayCast({0, 1, -3}, {0, 1, 10}, &r.body);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object, &r.wall);
  EXPECT_NEAR(hit->point.z, 4.5f, 1e-3f);

  EXPECT_FALSE(r.world.RayCast({0, 1, 6}, {0, 1, 10}));          // beyond the wall: nothing
  EXPECT_FALSE(r.world.RayCast({0, 1, 1}, {0, 1, 1}));           // no length
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(r.world.RayCast({nan, 1, 1}, {0, 1, 10}));

  // A hidden wall has left the world by the next query.
  r.wall.Hide();
  EXPECT_FALSE(r.world.RayCast({0, 1, 1}, {0, 1, 10}));
}

TEST(PhysicsQueries, SweepsStopWhereTheirShapeFirstTouches) {
  Room r;
  auto hit = r.world.SphereSweep({0, 1, 1}, {0, 1, 10}, 0.5f, &r.body);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object, &r.wall);
  EXPECT_NEAR(1 + 9 * hit->fraction, 4.0f, 0.05f);  // the centre stops half a unit before the wall

  // A capsule 2 high swept just above the floor meets nothing; one lowered into it does.
  EXPECT_FALSE(r.world.CapsuleSweep({3, 1.05f, -10}, {3, 1.05f, 3}, 0.4f, 2, &r.body));
  hit = r.world.CapsuleSweep({3, 2, 0}, {3, 0.5f, 0}, 0.4f, 2, &r.body);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object, &r.floor);
  EXPECT_NEAR(hit->normal.y, 1, 1e-3f);
}

TEST(PhysicsQueries, ABodyOverlapsABoxOrASphereOnlyWhenItReachesIntoIt) {
  Room r;
  using K = VolumeShape::Kind;
  struct Case {
    VolumeShape volume;
    bool overlaps;
  } cases[] = {
      {{K::Box, {0, 1, 1}, {}, {1, 1, 1}, 0}, true},              // reaching 0.5 into it
      {{K::Box, {0, 1, 1.1f}, {}, {1, 1, 1}, 0}, false},          // a gap of 0.1
      {{K::Box, {1.15f, 1, 0}, Quat::AngleAxis(45, {0, 1, 0}), {1, 1, 1}, 0}, true},  // a corner in
      {{K::Box, {1.25f, 1, 0}, Quat::AngleAxis(45, {0, 1, 0}), {1, 1, 1}, 0}, false},
      {{K::Box, {1.15f, 1, 0}, {}, {1, 1, 1}, 0}, false},
      {{K::Sphere, {0, 1, 1.4f}, {}, {}, 1}, true},
      {{K::Sphere, {0, 1, 1.6f}, {}, {}, 1}, false},
      {{K::Sphere, {0, 4, 0}, {}, {}, 0.5f}, false},               // above the body
      {{K::Box, {0.5f, 1, 0}, Quat::AngleAxis(30, {0, 1, 0}), {6, 6, 6}, 0}, true},  // the body deep inside
      {{K::Sphere, {0, 1, 0.5f}, {}, {}, 4}, true},
      // A long thin box across the diagonal: its bounds take in the body, the box does not.
      {{K::Box, {3, 1, 3}, Quat::AngleAxis(45, {0, 1, 0}), {10, 1, 0.2f}, 0}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(r.world.Overlaps(r.body, c.volume), c.overlaps)
        << (c.volume.kind == K::Box ? "box" : "sphere") << " at " << c.volume.position.x << ", " << c.volume.position.z;

  SceneObject& bare = r.engine.CreateObject("nothing solid");
  EXPECT_FALSE(r.world.Overlaps(bare, {K::Sphere, {0, 0, 0}, {}, {}, 100}));
}

TEST(PhysicsQueries, ABodyIsFoundWhereTheLastStepLeftIt) {
  Room r;
  const VolumeShape volume{VolumeShape::Kind::Box, {0, 1, 1.8f}, {}, {1, 1, 1}, 0};
  EXPECT_FALSE(r.world.Overlaps(r.body, volume));
  r.body.Get<RigidBody>()->SetVelocity({0, 0, 1});
  for (int i = 0; i < 50; ++i) r.engine.Frame(0.02);  // a second: the body is now at z = 1
  EXPECT_TRUE(r.world.Overlaps(r.body, volume));
  auto hit = r.world.RayCast({0, 1, -3}, {0, 1, 10});
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.z, 0.5f, 0.05f);
}

}  // namespace
}  // namespace hm

namespace hm {
namespace {

TEST(TriggerVolumes, FireOncePerEntryAndOnlyForTheBodiesTheyAreFor) {
  Engine engine;
  Box(engine, "floor", {0, -0.5f, 0}, {40, 1, 40});
  auto mover = [&](const char* name, float x) -> RigidBody& {
    SceneObject& o = Box(engine, name, {x, 0.5f, -3}, {0.5f, 1, 0.5f});
    RigidBody& b = o.Add<RigidBody>();
    b.gravity = false;
    return b;
  };
  RigidBody& hero = mover("hero", 0);
  RigidBody& crate = mover("crate", 4);
  auto volume = [&](const char* name, float x, bool characterOnly, int& count) {
    SceneObject& o = engine.CreateObject(name);
    o.GetTransform().SetPosition({x, 0.5f, 0});
    TriggerVolume& v = o.Add<TriggerVolume>();
    v.shape = "box";
    v.size = {2, 2, 2};
    v.characterOnly = characterOnly;
    v.onEnter.Add([&count] { ++count; });
    return &v;
  };
  int heroOnly = 0, anyBody = 0, shapeless = 0;
  TriggerVolume* gate = volume("gate", 0, true, heroOnly);
  TriggerVolume* pad = volume("pad", 4, false, anyBody);
  SceneObject& mark = engine.CreateObject("mark");
  mark.Add<TriggerVolume>().onEnter.Add([&] { ++shapeless; });
  PhysicsWorld& world = PhysicsWorld::Of(engine);
  world.SetCharacter(&hero.Object());

  auto run = [&](Vec3 heroVelocity, Vec3 crateVelocity, int steps) {
    hero.SetVelocity(heroVelocity);
    crate.SetVelocity(crateVelocity);
    for (int i = 0; i < steps; ++i) engine.Frame(0.02);
  };
  run({0, 0, 2}, {0, 0, 2}, 75);  // both walk in and stay: z = 0
  EXPECT_EQ(heroOnly, 1);
  EXPECT_EQ(anyBody, 1);  // the crate trips the pad meant for any body
  EXPECT_TRUE(world.Inside(*pad, crate.Object()));
  run({0, 0, 0}, {0, 0, 0}, 50);  // standing inside fires nothing more
  EXPECT_EQ(heroOnly, 1);
  run({4, 0, 0}, {0, 0, 4}, 50);  // the hero leaves the gate for the pad; the crate leaves
  EXPECT_EQ(heroOnly, 1);
  EXPECT_EQ(anyBody, 2);
  EXPECT_FALSE(world.Inside(*pad, crate.Object()));
  run({-4, 0, 0}, {0, 0, 0}, 50);  // and back into the gate: a new entry
  EXPECT_EQ(heroOnly, 2);
  EXPECT_EQ(shapeless, 0);  // a volume without a shape is reached by code alone

  // Hidden and shown again with the hero still inside: that is an entry too.
  gate->Object().Hide();
  run({0, 0, 0}, {0, 0, 0}, 2);
  gate->Object().Show();
  run({0, 0, 0}, {0, 0, 0}, 2);
  EXPECT_EQ(heroOnly, 3);
}

}  // namespace
}  // namespace hm
