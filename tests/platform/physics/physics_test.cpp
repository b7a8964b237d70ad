/*
 * Runs rigid bodies and colliders through whole engine frames and compares position, velocity and
 * sleep state with values worked out by hand. Small helpers build a floor, a body or a body free
 * of gravity and drag, and Steps advances the engine by fixed steps. The usual order is to change
 * something on a body, step, then read the body back, because forces wait for the next step to
 * act. Engines are local to a test or to one of its cases, so no world is shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"

namespace hm {
namespace {

// Has to equal the engine's FixedStep(): Steps advances by that value, while the expected results
// are computed with this one. At 0.02 s, 50 steps make one second.
constexpr float kStep = 0.02f;

// Runs a hook in every physics step, before the bodies integrate.
class EachStep : public Component {
 public:
  // May stay empty, in which case the step skips it; calling an empty std::function would throw.
  // Whatever the hook captures by reference must live as long as the engine is stepped.
  std::function<void()> hook;

 protected:
  void OnPhysicsStep() override {
    if (hook) hook();
  }
};

// Fills in all the measures whatever the shape, though a shape uses only its own. The defaults
// give a unit box, a sphere of diameter 1 or a capsule 2 high.
Collider& AddShape(SceneObject& o, const char* shape, Vec3 size = {1, 1, 1}, float radius = 0.5f,
                   float height = 2) {
  Collider& c = o.Add<Collider>();
  c.shape = shape;
  c.size = size;
  c.radius = radius;
  c.height = height;
  return c;
}

// A static 40 x 1 x 40 floor whose top is y = 0.
SceneObject& Floor(Engine& e) {
  // Has no RigidBody, so it stays put and is not counted by BodyCount(), which is 1 with the floor
  // and one dropped body.
  SceneObject& floor = e.CreateObject("floor");
  floor.GetTransform().SetPosition({0, -0.5f, 0});
  AddShape(floor, "box", {40, 1, 40});
  return floor;
}

// The position is set before the RigidBody is added, so the body begins there. Without a shape it
// has no collider and is good only for tests of pure motion. The engine owns the object; the
// reference is valid while the object exists.
RigidBody& Body(Engine& e, Vec3 at, const char* shape = nullptr, std::string name = "body") {
  SceneObject& o = e.CreateObject(std::move(name));
  o.GetTransform().SetPosition(at);
  if (shape) AddShape(o, shape, {1, 1, 1}, 0.5f, 2);
  return o.Add<RigidBody>();
}

// A body alone in space, no gravity and no drag: its velocity changes only by what is added.
RigidBody& FreeBody(Engine& e, float mass, const char* shape = nullptr) {
  RigidBody& b = Body(e, {0, 0, 0}, shape);
  b.mass = mass;
  b.gravity = false;
  b.linearDrag = 0;
  b.angularDrag = 0;
  return b;
}

void Steps(Engine& e, int n) {
  // Each frame is handed exactly one fixed step, so n counts physics steps: Steps(e, 25) is half a
  // second.
  for (int i = 0; i < n; ++i) e.Frame(e.FixedStep());
}

TEST(Physics, DroppedBodiesLandOnTheFloorAndFallAsleep) {
  struct Case {
    const char* shape;
    float restingHeight;  // of the object's origin
  } cases[] = {{"box", 0.5f}, {"sphere", 0.5f}, {"capsule", 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    Engine e;
    Floor(e);
    RigidBody& b = Body(e, {2, 4, -1}, c.shape);
    b.freezeRotation = true;  // a capsule on its end would otherwise be free to topple
    Steps(e, 25);
    // Half a second of free fall gives about 4.9 m/s and a drop of about 1.2 m, from 4 to 2.8. The
    // bounds leave room for drag and for the step size.
    EXPECT_LT(b.Velocity().y, -3) << "falls under gravity";
    EXPECT_LT(b.Position().y, 3.5f);
    Steps(e, 200);
    EXPECT_NEAR(b.Position().y, c.restingHeight, 0.02f);
    EXPECT_NEAR(b.Position().x, 2, 1e-3f);
    EXPECT_NEAR(b.Position().z, -1, 1e-3f);
    EXPECT_LT(b.Velocity().Length(), 0.05f);
    // Three more seconds at rest, since a body has to lie still for a while before it sleeps. It
    // then leaves the awake count but remains in the world's body count.
    Steps(e, 150);
    EXPECT_FALSE(b.IsAwake()) << "a body at rest falls asleep";
    EXPECT_EQ(PhysicsWorld::Of(e).AwakeCount(), 0u);
    EXPECT_EQ(PhysicsWorld::Of(e).BodyCount(), 1u);
  }
}

TEST(Physics, APushedCharacterSlidesAlongTheGroundAndStopsByFriction) {
  Engine e;
  Floor(e);
  RigidBody& b = Body(e, {0, 1, 0}, "capsule");
  b.freezeRotation = true;
  Steps(e, 50);  // settle
  ASSERT_NEAR(b.Position().y, 1, 0.02f);
  bool pushing = true;
  // A continuous force lasts for one step, so a steady push has to be added again in each. The
  // hook reads the flag by reference, so clearing it ends the push without removing the component.
  e.CreateObject("pusher").Add<EachStep>().hook = [&] {
    if (pushing) b.AddForce({5, 0, 0});
  };
  Steps(e, 50);  // 1 s
  // 5 N against a friction of 0.25 g on 1 kg: about 2.5 m/s², 1.27 m in a second.
  EXPECT_GT(b.Velocity().x, 2);
  EXPECT_GT(b.Position().x, 1);
  EXPECT_NEAR(b.Position().y, 1, 0.02f) << "slides, neither sinks nor lifts";
  EXPECT_NEAR(b.Position().z, 0, 1e-3f);
  EXPECT_EQ(b.Rotation(), Quat::Identity());
  pushing = false;
  Steps(e, 500);
  EXPECT_LT(b.Velocity().Length(), 0.05f);
  const float stoppedAt = b.Position().x;
  // About v² / 2µg = 2.5² / 4.9 beyond the end of the push.
  EXPECT_GT(stoppedAt, 2);
  // The 1.27 m of the push and about 1.28 m of sliding make some 2.55 m, well inside the bounds.
  // The extra second below checks that the body doesn't creep once it has stopped.
  EXPECT_LT(stoppedAt, 4);
  Steps(e, 50);
  EXPECT_NEAR(b.Position().x, stoppedAt, 1e-3f);
}

// With f.x = 10 and a mass of 2, one call adds 10 / 2 * 0.02 = 0.1 as a continuous force, 0.2 as
// an acceleration, 5 as an impulse and 10 as a velocity change. Only the first and third divide by
// the mass, and only the first two scale with the step.
TEST(Physics, ForceModesChangeTheVelocityOnceAtTheNextStep) {
  const float m = 2;
  const Vec3 f{10, -4, 6};
  struct Case {
    ForceMode mode;
    Vec3 expected;
  } cases[] = {
      {ForceMode::ContinuousForce, f / m * kStep},
      {ForceMode::Acceleration, f * kStep},
      {ForceMode::Impulse, f / m},
      {ForceMode::VelocityChange, f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Engine e;
    RigidBody& b = FreeBody(e, m);
    b.AddForce(f, c.mode);
    b.AddForce(f, c.mode);  // adds up
    EXPECT_EQ(b.PendingForce(c.mode), f * 2);
    EXPECT_EQ(b.Velocity(), Vec3{}) << "nothing happens before the step";
    Steps(e, 1);
    EXPECT_NEAR(b.Velocity().x, 2 * c.expected.x, 1e-5f);
    EXPECT_NEAR(b.Velocity().y, 2 * c.expected.y, 1e-5f);
    EXPECT_NEAR(b.Velocity().z, 2 * c.expected.z, 1e-5f);
    EXPECT_EQ(b.PendingForce(c.mode), Vec3{});
    // The velocity is updated first and the position then uses it. Two impulses give 10 m/s in x,
    // so the body has moved 0.2 after this single step; using the old velocity would leave it at
    // 0.
    EXPECT_NEAR(b.Position().x, 2 * c.expected.x * kStep, 1e-5f) << "moves by the new velocity";
    const Vec3 after = b.Velocity();
    Steps(e, 3);
    EXPECT_NEAR(b.Velocity().x, after.x, 1e-5f) << "applied once, not every step";
  }
}

TEST(Physics, ModesByNumberForWiringAndScripts) {
  Engine e;
  RigidBody& b = FreeBody(e, 2);
  for (std::int32_t mode = 0; mode < 4; ++mode) {
    b.AddForceInMode({1, 0, 0}, mode);
    b.AddTorqueInMode({0, 1, 0}, mode);
    EXPECT_EQ(b.PendingForce(static_cast<ForceMode>(mode)), (Vec3{1, 0, 0}));
    EXPECT_EQ(b.PendingTorque(static_cast<ForceMode>(mode)), (Vec3{0, 1, 0}));
  }
  // Compared as a difference, so errors logged earlier do not matter. The modes 4 and -1 lie just
  // beyond each end of the range; each call logs one error and adds nothing.
  const std::size_t errors = e.GetLog().ErrorCount();
  b.AddForceInMode({5, 0, 0}, 4);
  b.AddTorqueInMode({5, 0, 0}, -1);
  EXPECT_EQ(e.GetLog().ErrorCount() - errors, 2u);
  for (std::int32_t mode = 0; mode < 4; ++mode)
    EXPECT_EQ(b.PendingForce(static_cast<ForceMode>(mode)), (Vec3{1, 0, 0})) << "nothing more was added";

  // A wired call with a mode outside 0 to 3 is an authoring fault: the registry tests pin it.
}

TEST(Physics, TorqueModesUseTheInertiaAndStopAtTheMaximumAngularVelocity) {
  // A sphere of radius 0.5 and mass 2 has the inertia 0.4 m r² = 0.2 about every axis.
  const float inertia = 0.2f;
  const Vec3 t{0, 1, 0};
  // With the inertia of 0.2, a unit torque gives 0.02 / 0.2 = 0.1 as a continuous force, 0.02 as
  // an acceleration, 5 as an impulse and 1 as a velocity change. These hold only while the default
  // maximum is above 5.
  struct Case {
    ForceMode mode;
    float expected;
  } cases[] = {
      {ForceMode::ContinuousForce, 1 / inertia * kStep},
      {ForceMode::Acceleration, kStep},
      {ForceMode::Impulse, 1 / inertia},
      {ForceMode::VelocityChange, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Engine e;
    RigidBody& b = FreeBody(e, 2, "sphere");
    b.AddTorque(t, c.mode);
    Steps(e, 1);
    EXPECT_NEAR(b.AngularVelocity().y, c.expected, 1e-4f);
    EXPECT_NEAR(b.AngularVelocity().x, 0, 1e-6f);
  }
  Engine e;
  RigidBody& b = FreeBody(e, 2, "sphere");
  b.AddTorque({0, 0, 100}, ForceMode::VelocityChange);
  Steps(e, 1);
  EXPECT_NEAR(b.AngularVelocity().z, RigidBody::kDefaultMaxAngularVelocity, 1e-4f);
  // The raised limit applies to the next step: the spin already there plus 100 more is cut to 50.
  b.SetMaxAngularVelocity(50);
  b.AddTorque({0, 0, 100}, ForceMode::VelocityChange);
  Steps(e, 1);
  EXPECT_NEAR(b.AngularVelocity().z, 50, 1e-3f);
  // Freezing has to discard both the torque still waiting and the spin of 50 already there, so the
  // result is exactly zero.
  b.freezeRotation = true;
  b.AddTorque({0, 0, 10}, ForceMode::VelocityChange);
  Steps(e, 2);
  EXPECT_EQ(b.AngularVelocity(), Vec3{});
}

TEST(Physics, DragDividesTheVelocityByOnePlusDragTimesStepEachStep) {
  struct Case {
    float drag;
    int steps;
  } cases[] = {{0, 10}, {0.5f, 1}, {2, 1}, {2, 25}, {1000, 3}};
  // The drag of 1000 is the telling case. Dividing by 1 + 1000 * 0.02 = 21 leaves a small velocity
  // of the same sign, whereas multiplying by 1 - 20 would throw the body backwards.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drag);
    Engine e;
    RigidBody& b = FreeBody(e, 1);
    b.linearDrag = c.drag;
    b.angularDrag = c.drag;
    b.SetVelocity({10, 0, -5});
    b.SetAngularVelocity({0, 4, 0});
    Steps(e, c.steps);
    // For a drag of 2 over 25 steps this is 1.04 to the 25th power, about 2.67, so 10 falls to
    // about 3.75.
    const float factor = std::pow(1 + c.drag * kStep, static_cast<float>(c.steps));
    EXPECT_NEAR(b.Velocity().x, 10 / factor, 1e-4f);
    EXPECT_NEAR(b.Velocity().z, -5 / factor, 1e-4f);
    EXPECT_NEAR(b.AngularVelocity().y, 4 / factor, 1e-4f);
    EXPECT_GE(b.Velocity().x, 0) << "drag slows, never reverses";
  }
}

TEST(Physics, TransformAndBodyFollowEachOther) {
  Engine e;
  Floor(e);
  RigidBody& b = Body(e, {0, 0.5f, 0}, "box");
  Steps(e, 200);  // asleep on the floor
  ASSERT_FALSE(b.IsAwake());
  // Code moves the transform: the body is there at the next step, and falls from there.
  b.Object().GetTransform().SetPosition({3, 2, 0});
  b.Object().GetTransform().SetRotation(Quat::AngleAxis(90, Vec3::Up()));
  Steps(e, 1);
  EXPECT_TRUE(b.IsAwake());
  EXPECT_NEAR(b.Position().x, 3, 1e-4f);
  EXPECT_LT(b.Position().y, 2);
  EXPECT_LT(AngleBetween(b.Rotation(), Quat::AngleAxis(90, Vec3::Up())), 0.1f);
  Steps(e, 200);
  EXPECT_NEAR(b.Position().y, 0.5f, 0.02f);

  // Velocity set from code wakes it and carries it.
  b.SetVelocity({0, 5, 0});
  // In 0.2 s the body climbs 1 m less about 0.2 m lost to gravity, so it stands near 1.3. A body
  // left asleep would still be at 0.5.
  Steps(e, 10);
  EXPECT_GT(b.Position().y, 1);
}

// Poses go into the world only for transforms written since the last step: one moved
// through its parent is among them, and one left alone, asleep, stays where it is.
TEST(Physics, ABodyMovedThroughItsParentIsWhereTheParentPutsIt) {
  Engine e;
  Floor(e);
  SceneObject& holder = e.CreateObject("holder");
  RigidBody& carried = Body(e, {0, 3, 0}, "box", "carried");
  // The holder stands at the origin, so parenting leaves the box at {0, 3, 0}. Moving the holder
  // to {-4, 1, 0} must then put it at {-4, 4, 0}, although its own transform is not written.
  ASSERT_TRUE(carried.Object().GetTransform().SetParent(&holder.GetTransform()));
  carried.gravity = false;
  RigidBody& resting = Body(e, {5, 0.5f, 0}, "box", "resting");
  Steps(e, 200);
  ASSERT_FALSE(resting.IsAwake());
  const Vec3 rest = resting.Position();
  holder.GetTransform().SetPosition({-4, 1, 0});
  Steps(e, 1);
  EXPECT_NEAR(carried.Position().x, -4, 1e-4f);
  EXPECT_NEAR(carried.Position().y, 4, 1e-3f);
  EXPECT_EQ(resting.Position(), rest);
  EXPECT_FALSE(resting.IsAwake());
  // Written with the pose it already has: no move, nothing wakes.
  resting.Object().GetTransform().SetPosition(rest);
  Steps(e, 1);
  EXPECT_FALSE(resting.IsAwake());
}

TEST(Physics, KinematicAndGravitySwitches) {
  Engine e;
  Floor(e);
  RigidBody& held = Body(e, {0, 3, 0}, "box", "held");
  held.kinematic = true;
  RigidBody& floating = Body(e, {5, 3, 0}, "box", "floating");
  floating.gravity = false;
  Steps(e, 50);
  EXPECT_EQ(held.Position(), (Vec3{0, 3, 0})) << "a kinematic body feels no gravity";
  EXPECT_EQ(floating.Position(), (Vec3{5, 3, 0}));
  held.AddForce({0, 100, 0}, ForceMode::VelocityChange);
  Steps(e, 5);
  EXPECT_EQ(held.Position(), (Vec3{0, 3, 0})) << "nor forces";

  // A kinematic body is moved by its transform and pushes dynamic bodies aside.
  RigidBody& box = Body(e, {2, 0.5f, 0}, "box", "box");
  // Lets the new box settle, so that its later movement comes from the push alone.
  Steps(e, 100);
  for (int i = 0; i < 60; ++i) {
    // Advances 0.05 a step, from x = 0 to 2.95. Both boxes are 1 wide, so they touch when this one
    // reaches x = 1, and at the end the other must be near 3.95 or beyond.
    held.SetPosition({0.05f * i, 0.5f, 0});
    Steps(e, 1);
  }
  EXPECT_GT(box.Position().x, 3) << "pushed along";

  held.SetKinematic(false);  // dropped: physics takes it from here
  // Put down clear of the box it pushed, so it falls to the bare floor.
  held.SetPosition({-5, 3, 0});
  Steps(e, 200);
  EXPECT_NEAR(held.Position().y, 0.5f, 0.02f);
}

TEST(Physics, ABodySentToSleepWakesWithoutItsOldMotion) {
  Engine e;
  RigidBody& b = FreeBody(e, 1, "sphere");
  b.SetVelocity({3, 0, 0});
  Steps(e, 2);
  ASSERT_GT(b.Position().x, 0.1f);
  // Sleep() drops the velocity for good: WakeUp() below makes the body active again but does not
  // give back the 3 m/s. There is no gravity here, so a woken body stays exactly where it is.
  b.Sleep();
  Steps(e, 1);
  EXPECT_FALSE(b.IsAwake());
  EXPECT_EQ(b.Velocity(), Vec3{});
  const Vec3 at = b.Position();
  Steps(e, 10);
  EXPECT_EQ(b.Position(), at);
  b.WakeUp();
  Steps(e, 10);
  EXPECT_TRUE(b.IsAwake());
  EXPECT_EQ(b.Velocity(), Vec3{}) << "nothing pushes it: it stays where it was sent to sleep";
  EXPECT_EQ(b.Position(), at);
}

// Sleep() and a velocity set in the same frame: the later one holds.
TEST(Physics, AVelocitySetAfterSleepInTheSameFrameWakesTheBodyWithIt) {
  Engine e;
  RigidBody& b = FreeBody(e, 1, "sphere");
  b.SetVelocity({3, 0, 0});
  b.SetAngularVelocity({0, 2, 0});
  Steps(e, 2);
  // The two calls are honoured in order. The sleep clears linear and angular velocity, then the
  // new linear one wakes the body, so the old spin of 2 is gone while the 4 m/s remains.
  b.Sleep();
  b.SetVelocity({0, 0, 4});
  Steps(e, 1);
  EXPECT_TRUE(b.IsAwake());
  EXPECT_EQ(b.Velocity(), (Vec3{0, 0, 4}));
  EXPECT_EQ(b.AngularVelocity(), Vec3{}) << "the sleep still stopped the turning";
  const Vec3 at = b.Position();
  Steps(e, 5);
  EXPECT_NEAR(b.Position().z - at.z, 5 * kStep * 4, 1e-4f);

  // The same with the roles exchanged: only the angular velocity is set after the sleep, so the
  // linear one of 4 must be gone.
  b.Sleep();
  b.SetAngularVelocity({0, 1, 0});
  Steps(e, 1);
  EXPECT_TRUE(b.IsAwake());
  EXPECT_EQ(b.Velocity(), Vec3{});
  EXPECT_NEAR(b.AngularVelocity().y, 1, 1e-6f);

  b.SetVelocity({1, 0, 0});
  b.Sleep();
  Steps(e, 1);
  EXPECT_FALSE(b.IsAwake()) << "a sleep after the velocity still stops it";
  EXPECT_EQ(b.Velocity(), Vec3{});
}

// A world left alone for a while takes its quiet steps; whatever code does then is still seen.
TEST(Physics, AQuietWorldStillSeesWhatCodeAsksOfItsBodies) {
  Engine e;
  Floor(e);
  RigidBody& b = Body(e, {0, 0.5f, 0}, "box");
  RigidBody& held = Body(e, {4, 2, 0}, "box", "held");
  held.kinematic = true;
  // Six seconds, enough for the box to fall asleep. The held box is kinematic and hangs at y = 2
  // without support.
  Steps(e, 300);
  ASSERT_FALSE(b.IsAwake());
  const Vec3 rest = b.Position();

  b.AddForce({2, 0, 0}, ForceMode::VelocityChange);
  Steps(e, 1);
  EXPECT_TRUE(b.IsAwake());
  EXPECT_EQ(b.LastForce(ForceMode::VelocityChange), (Vec3{2, 0, 0}));
  EXPECT_GT(b.Position().x, rest.x);
  Steps(e, 1);
  EXPECT_EQ(b.LastForce(ForceMode::VelocityChange), Vec3{}) << "what a step applied lasts that step";
  Steps(e, 300);
  ASSERT_FALSE(b.IsAwake());

  // Plain fields set while every body sleeps: the body is built again as they say.
  b.kinematic = true;
  b.GetTransform().SetPosition({0, 3, 0});
  Steps(e, 20);
  EXPECT_EQ(b.Position(), (Vec3{0, 3, 0})) << "kinematic now: it hangs where it was put";
  b.kinematic = false;
  Steps(e, 100);
  EXPECT_NEAR(b.Position().y, 0.5f, 0.02f) << "dynamic again: it falls back to the floor";

  // A kinematic body moved after a long rest still pushes what it meets.
  Steps(e, 300);
  const float before = b.Position().x;
  for (int i = 0; i < 60; ++i) {
    // The first write lowers the held box from y = 2 to the floor, then it travels 0.1 a step from
    // x = 4 to -1.9. The sleeping box near x = 0 lies in its path and has to be woken by the
    // contact.
    held.SetPosition({4 - 0.1f * i, 0.5f, 0});
    Steps(e, 1);
  }
  EXPECT_LT(b.Position().x, before - 0.5f);
}

TEST(Physics, NoStepWhileTimeStandsStill) {
  Engine e;
  RigidBody& b = Body(e, {0, 10, 0}, "sphere");
  e.SetTimeScale(0);
  // At a time scale of 0 these frames add no simulated time, so no physics step comes due. One
  // frame of kStep at normal scale is then enough for the body to start falling.
  e.RunFrames(60);
  EXPECT_EQ(b.Position(), (Vec3{0, 10, 0}));
  EXPECT_EQ(b.Velocity(), Vec3{});
  e.SetTimeScale(1);
  e.Frame(kStep);
  EXPECT_LT(b.Position().y, 10);
}

TEST(Physics, HiddenObjectsLeaveTheWorldAndComeBackWhereTheirTransformIs) {
  Engine e;
  SceneObject& floor = Floor(e);
  RigidBody& b = Body(e, {0, 0.5f, 0}, "box");
  Steps(e, 200);
  ASSERT_FALSE(b.IsAwake());
  // The box is asleep on the floor, so hiding the floor has to wake it as well as remove the
  // support. In half a second it falls about 1.2 m, well below y = 0.
  floor.Hide();
  Steps(e, 25);
  EXPECT_LT(b.Position().y, 0) << "nothing holds it up any more";
  floor.Show();
  b.Object().Hide();
  // Written while the object is hidden and out of the world, so the body has to take up this pose
  // when it is shown again.
  b.SetPosition({0, 2, 0});
  Steps(e, 25);
  EXPECT_EQ(b.Position(), (Vec3{0, 2, 0})) << "a hidden body does not move";
  EXPECT_EQ(PhysicsWorld::Of(e).BodyCount(), 0u);
  b.Object().Show();
  Steps(e, 200);
  EXPECT_NEAR(b.Position().y, 0.5f, 0.02f);
  b.Object().Destroy();
  Steps(e, 2);
  EXPECT_EQ(PhysicsWorld::Of(e).BodyCount(), 0u);
}

TEST(Physics, SameContentGivesTheSameMotion) {
  auto run = [] {
    Engine e;
    Floor(e);
    std::vector<RigidBody*> bodies;
    for (int i = 0; i < 6; ++i) {
      // Heights differ by 1.05 for shapes 1 high, so nothing overlaps at the start. The sideways
      // offsets and unequal masses make the pile topple, giving many contacts whose order could
      // affect the result.
      RigidBody& b = Body(e, {0.3f * i, 0.5f + 1.05f * i, 0.1f * i}, i % 2 ? "sphere" : "box");
      b.mass = 1 + i;
      bodies.push_back(&b);
    }
    bodies[0]->AddForce({300, 0, 50}, ForceMode::Impulse);
    Steps(e, 300);
    // The numbers are copied out because the bodies die with the engine when the lambda returns.
    std::vector<float> out;
    for (RigidBody* b : bodies)
      for (float v : {b->Position().x, b->Position().y, b->Position().z, b->Rotation().w, b->Rotation().x})
        out.push_back(v);
    return out;
  };
  // Compared bit for bit without a tolerance on purpose: a difference in the order of bodies or
  // contacts would show here, where a tolerance could hide it.
  EXPECT_EQ(run(), run());
}

TEST(Physics, FaultyValuesAreAuthoringFaultsAndRefused) {
  // Made without an engine or an object, since CheckAuthoring looks only at the fields. The zero
  // mass and the negative drag are one fault each.
  RigidBody b;
  b.mass = 0;
  b.linearDrag = -1;
  std::vector<std::string> faults;
  b.CheckAuthoring(faults);
  EXPECT_EQ(faults.size(), 2u);

  struct Case {
    const char* shape;
    Vec3 size;
    float radius, height;
    bool clean;
  } cases[] = {{"box", {1, 2, 3}, 0.5f, 2, true},      {"box", {1, 0, 3}, 0.5f, 2, false},
               {"sphere", {0, 0, 0}, 0.5f, 0, true},   {"sphere", {1, 1, 1}, 0, 2, false},
               {"capsule", {1, 1, 1}, 0.5f, 1, true},  {"capsule", {1, 1, 1}, 0.5f, 0.9f, false},
               {"cube", {1, 1, 1}, 0.5f, 2, false}};
  // A shape is judged only by the measures it uses, so a sphere of size {0, 0, 0} passes. A
  // capsule's height includes its round ends and must be at least twice the radius: with 0.5, a
  // height of 1 passes and 0.9 does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    Collider col;
    col.shape = c.shape;
    col.size = c.size;
    col.radius = c.radius;
    col.height = c.height;
    std::vector<std::string> f;
    col.CheckAuthoring(f);
    EXPECT_EQ(f.empty(), c.clean);
  }

  // At run time a massless body still moves sanely and a NaN push is refused.
  Engine e;
  RigidBody& free = FreeBody(e, 0);
  // The NaN must be refused when it is added, as it would otherwise spoil the sum it shares with
  // the good push after it. The infinite velocity is refused too, so exactly 1 is left.
  free.AddForce({NAN, 0, 0}, ForceMode::VelocityChange);
  free.AddForce({1, 0, 0}, ForceMode::VelocityChange);
  free.SetVelocity({INFINITY, 0, 0});
  Steps(e, 1);
  EXPECT_FLOAT_EQ(free.Velocity().x, 1);
}

}  // namespace
}  // namespace hm
