/*
 * Checks the force, torque and vector arithmetic of MyAddForce, first as bare calculations and
 * then as motion. The table tests call its static helpers on a body in an engine that runs no
 * frame, so what was added is still pending and can be compared with a worked number. The switch
 * tests go through Rig, where each frame runs the component, then the probe that records the push,
 * and then the integration that changes the velocity the next push depends on. The last test
 * repeats a push on a player in a full room, with a floor under it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "00_Hollowmere/MyScripts/MyAddForce.h"
#include "GameRoom.h"
#include "core/Engine.h"
#include "physics/RigidBody.h"

namespace hollowmere {
namespace {

using hm::ForceMode;
using hm::Vec3;

// Reads what was added to a body during a physics step, before the body integrates
// (made after the component under test, so its step runs later).
class Probe : public hm::Component {
 public:
  std::function<void()> hook;

 protected:
  void OnPhysicsStep() override {
    // Calling an empty std::function throws, so a probe that has no hook yet has to do nothing.
    if (hook) hook();
  }
};

// The creation order matters: the manager is made before the probe, so each recorded push already
// includes what the component added in that step. Gravity is off so that the switches alone
// account for the velocities checked later.
struct Rig {
  hm::Engine engine;
  hm::RigidBody* body = nullptr;
  MyAddForce* force = nullptr;
  std::vector<Vec3> pushes;  // the continuous force added in each physics step

  Rig() {
    hm::SceneObject& player = engine.CreateObject("player");
    body = &player.Add<hm::RigidBody>();
    body->gravity = false;
    force = &engine.CreateObject("manager").Add<MyAddForce>();
    force->mainPlayerR = body;
    // The hook captures this, so a Rig has to stay where it was built: a copy's probe would still
    // write to the first one's list.
    engine.CreateObject("probe").Add<Probe>().hook = [this] {
      pushes.push_back(body->PendingForce(ForceMode::ContinuousForce));
    };
  }
  // Advances by exactly one fixed step, so each call adds one entry to pushes.
  void Step() { engine.Frame(engine.FixedStep()); }
};

// The expected force is the gain times the speed still missing along the wanted direction. The
// gain is first held within plus or minus mass / step, which is 1 / 0.02 = 50 for a mass of 1.
// Half way, a velocity of (-10, 3, 4) has 10 of the wanted 20 along the axis, so the push is 10 *
// 50 = 500 and the 3 and 4 play no part. With a drag of 5 the target becomes 20 + 0.2 * 5 = 21,
// which gives 1050.
TEST(ForceController, ReachVelocityForcesAreExact) {
  struct Case {
    const char* name;
    float mass, drag;
    Vec3 current, wanted;
    float gain;
    Vec3 expected;
  } cases[] = {
      {"at rest, gain held at m/dt = 50", 1, 0, {}, {-20, 0, 0}, 200, {-1000, 0, 0}},
      {"already at the wanted speed", 1, 0, {-20, 0, 0}, {-20, 0, 0}, 200, {0, 0, 0}},
      {"faster than wanted: brakes", 1, 0, {-25, 0, 0}, {-20, 0, 0}, 200, {250, 0, 0}},
      {"falling: the fall is not opposed", 1, 0, {0, -7, 0}, {-20, 0, 0}, 200, {-1000, 0, 0}},
      {"moving across: not opposed", 1, 0, {0, 0, 9}, {-20, 0, 0}, 200, {-1000, 0, 0}},
      {"half way, across and along", 1, 0, {-10, 3, 4}, {-20, 0, 0}, 200, {-500, 0, 0}},
      {"a gain inside the limit is kept", 1, 0, {}, {0, 0, 20}, 10, {0, 0, 200}},
      {"a negative gain is held at -m/dt", 1, 0, {}, {0, 20, 0}, -1000, {0, -1000, 0}},
      {"heavier: a wider limit", 2, 0, {}, {20, 0, 0}, 200, {2000, 0, 0}},
      {"drag raises the target by 0.2 d", 1, 5, {}, {20, 0, 0}, 200, {1050, 0, 0}},
      // Worked out apart in single precision, multiplying in the written order: a
      // regrouped (normalize(v) * (0.2 * d)) gives 164.14485 for x.
      {"drag, off the axes", 1, 1.7f, {}, {3, 2, 0}, 200, {0x1.484a2cp+7f, 0x1.b5b83ap+6f, 0}},
      {"zero gain adds nothing", 1, 0, {}, {20, 0, 0}, 0, {0, 0, 0}},
      {"zero velocity adds nothing", 1, 0, {5, 0, 0}, {0, 0, 0}, 200, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case keeps one case's pending force out of the next.
    hm::Engine engine;
    hm::RigidBody& b = engine.CreateObject("b").Add<hm::RigidBody>();
    b.mass = c.mass;
    b.linearDrag = c.drag;
    b.SetVelocity(c.current);
    MyAddForce::ApplyForceToReachVelocity(&b, c.wanted, c.gain, ForceMode::VelocityChange);
    EXPECT_EQ(b.PendingForce(ForceMode::VelocityChange), c.expected);
    EXPECT_EQ(b.PendingForce(ForceMode::ContinuousForce), Vec3{}) << "the mode is passed through";
  }
  MyAddForce::ApplyForceToReachVelocity(nullptr, {1, 0, 0}, 200);  // no body: nothing, no crash
}

// Left, right, forward and back exclude one another: switching one on clears the other three. Up
// is independent of them and goes off only through DisableForces. There is a single gain, so the
// latest call sets it for whatever is on, and DisableForces returns it to 0.
TEST(ForceController, SwitchesSetGainAndDirectionsAsWired) {
  Rig r;
  MyAddForce& f = *r.force;
  // The order of the flags is left, right, forward, back, up, and the expected lists below depend
  // on it.
  auto state = [&] {
    return std::vector<bool>{f.useLeftForce, f.useRightForce, f.useForwardForce, f.useBackForce, f.useUpForce};
  };
  f.ActivateUpForce(30);
  EXPECT_EQ(state(), (std::vector<bool>{false, false, false, false, true}));
  f.ActivateLeftForce(40);
  EXPECT_EQ(state(), (std::vector<bool>{true, false, false, false, true})) << "up stays on";
  f.ActivateBackForce(50);
  EXPECT_EQ(state(), (std::vector<bool>{false, false, false, true, true}));
  f.ActivateRightForce(60);
  f.ActivateForwardForce(70);
  EXPECT_EQ(state(), (std::vector<bool>{false, false, true, false, true}));
  EXPECT_EQ(f.velForce, 70);
  f.DisableForces();
  EXPECT_EQ(state(), (std::vector<bool>(5, false)));
  EXPECT_EQ(f.velForce, 0);
}

// The steps share one body, so the velocity left by one phase is the starting point of the next.
// pushes is cleared before a phase whose entries are checked, which lets the comparison cover that
// phase alone.
TEST(ForceController, PushesTowardsTheFirstSwitchOnEveryPhysicsStep) {
  Rig r;
  r.Step();
  // One zero entry, not an empty list: the probe ran, and the component added nothing.
  EXPECT_EQ(r.pushes, (std::vector<Vec3>{{}})) << "idle";

  r.force->ActivateUpForce(200);
  r.force->ActivateLeftForce(200);
  r.pushes.clear();
  r.Step();
  r.Step();
  // Left wins over up; the first step takes the body to 20 units/s, the second adds nothing.
  EXPECT_EQ(r.pushes, (std::vector<Vec3>{{-1000, 0, 0}, {0, 0, 0}}));
  // A push of 1000 for 0.02 s on a mass of 1 changes the speed by 20, which is the whole target.
  // That is why the second step had nothing left to add.
  EXPECT_FLOAT_EQ(r.body->Velocity().x, -20);
  EXPECT_EQ(r.body->Velocity().y, 0);

  r.force->DisableForces();
  r.force->ActivateUpForce(200);
  r.pushes.clear();
  r.Step();
  EXPECT_EQ(r.pushes[0].y, 1000);
  EXPECT_EQ(r.pushes[0].x, 0) << "only along the axis: the leftward speed is left alone";

  // The body is still moving here, so a zero push shows that switching off does not brake it.
  r.force->DisableForces();
  r.pushes.clear();
  r.Step();
  EXPECT_EQ(r.pushes, (std::vector<Vec3>{{}}));

  r.force->ActivateRightForce(0);
  r.pushes.clear();
  r.Step();
  EXPECT_EQ(r.pushes, (std::vector<Vec3>{{}})) << "a gain of 0 pushes nothing";

  // Only the component's own reference is cleared. The probe reads through the rig's pointer,
  // which still leads to the body.
  r.force->mainPlayerR.reset();
  r.force->ActivateRightForce(200);
  r.Step();  // no body to push: nothing happens
}

// The target spin is 2 pi * 1.5 + 20 * 0.05, about 10.42 rad/s, and the torque is the gain times
// what is missing from it. At rest with a gain of 10 that is about 104.2; with 4 rad/s already
// about the axis it is about 64.2. The size of the spin about the axis is what counts, so -4 gives
// the same torque as 4. A gain of 1e6 is held at 2 pi / 0.02, about 314.
TEST(ForceController, TorqueToReachSpinRate) {
  constexpr float kPi = std::numbers::pi_v<float>;
  // Supplies the axis only: the 90 degrees appear in none of the expected torques.
  const hm::Quat aboutUp = hm::Quat::AngleAxis(90, Vec3::Up());
  {
    hm::Engine engine;
    hm::RigidBody& b = engine.CreateObject("b").Add<hm::RigidBody>();
    // One turn per second needs more than 3 rad/s, so a limit raised despite the zero gain would
    // show up below.
    b.SetMaxAngularVelocity(3);
    MyAddForce::ApplyTorqueToReachRPS(&b, aboutUp, 1, 0);
    EXPECT_EQ(b.PendingTorque(ForceMode::ContinuousForce), Vec3{}) << "zero gain";
    EXPECT_EQ(b.MaxAngularVelocity(), 3) << "and the limit stays";
  }
  struct Case {
    const char* name;
    float maxBefore;
    Vec3 spin;
    float gain;
    float maxAfter;
    float torqueY;
  };
  const float target = 2 * 1.5f * kPi + 20 * 0.05f;  // 1.5 rev/s plus the default angular drag
  const float limit = 2 * kPi * 1 / 0.02f;
  const Case cases[] = {
      {"at rest: raises the limit", 3, {}, 10, target, target * 10},
      {"never lowers the limit", 100, {}, 10, 100, target * 10},
      {"gain held at 2 pi m / dt", 100, {}, 1e6f, 100, target * limit},
      {"spinning with the axis", 100, {0, 4, 0}, 10, 100, (target - 4) * 10},
      {"spinning against it: the same", 100, {0, -4, 0}, 10, 100, (target - 4) * 10},
      {"spin about another axis is no help", 100, {4, 0, 0}, 10, 100, target * 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hm::Engine engine;
    hm::RigidBody& b = engine.CreateObject("b").Add<hm::RigidBody>();
    b.SetMaxAngularVelocity(c.maxBefore);
    b.SetAngularVelocity(c.spin);
    MyAddForce::ApplyTorqueToReachRPS(&b, aboutUp, 1.5f, c.gain);
    EXPECT_NEAR(b.MaxAngularVelocity(), c.maxAfter, 1e-5f);
    const Vec3 t = b.PendingTorque(ForceMode::ContinuousForce);
    // The tolerance is relative because the torques run from about 64 to over 3000.
    EXPECT_NEAR(t.y, c.torqueY, std::abs(c.torqueY) * 1e-5f);
    EXPECT_NEAR(t.x, 0, 1e-3f);
    EXPECT_NEAR(t.z, 0, 1e-3f);
  }
}

// An angular velocity here is the rotation axis scaled by the angle in radians, so 90 degrees
// about z becomes (0, 0, pi / 2). The identity has no axis of its own and has to give exactly
// zero, in both directions.
TEST(ForceController, RotationsAndAngularVelocities) {
  constexpr float kPi = std::numbers::pi_v<float>;
  const Vec3 w = MyAddForce::QuaternionToAngularVelocity(hm::Quat::AngleAxis(90, {0, 0, 1}));
  EXPECT_NEAR(w.z, kPi / 2, 1e-5f);
  EXPECT_NEAR(w.x, 0, 1e-6f);
  EXPECT_EQ(MyAddForce::QuaternionToAngularVelocity(hm::Quat::Identity()), Vec3{}) << "no angle, no speed";

  const hm::Quat q = MyAddForce::AngularVelocityToQuaternion({0, kPi, 0});
  EXPECT_LT(hm::AngleBetween(q, hm::Quat::AngleAxis(180, Vec3::Up())), 0.01f);
  EXPECT_EQ(MyAddForce::AngularVelocityToQuaternion({}), hm::Quat::Identity());
  // This vector has length 1.3, less than half a turn, so the rotation leads back to the same axis
  // and angle and not to the shorter way round.
  const Vec3 back = MyAddForce::QuaternionToAngularVelocity(MyAddForce::AngularVelocityToQuaternion({0.3f, -0.4f, 1.2f}));
  EXPECT_NEAR(back.x, 0.3f, 1e-4f);
  EXPECT_NEAR(back.y, -0.4f, 1e-4f);
  EXPECT_NEAR(back.z, 1.2f, 1e-4f);
}

// The normal follows the axis with the largest determinant of the spread about the centre, and a
// tie goes to the later axis. In the first tie the squares sum to 2, 2 and 8 for x, y and z, so
// det x = 2 * 8 and det y = 2 * 8 both beat det z = 2 * 2, and y is taken. Points on one line or
// at one spot make all three zero and give a zero vector, while fewer than three points give up.
TEST(ForceController, PlaneNormalsAndCentres) {
  struct Case {
    const char* name;
    std::vector<Vec3> points;
    Vec3 normal;
  } cases[] = {
      {"plane y = 0", {{0, 0, 0}, {3, 0, 1}, {-2, 0, 5}, {1, 0, -4}}, {0, 1, 0}},
      {"plane x = 0", {{0, 1, 2}, {0, -3, 1}, {0, 2, -2}}, {1, 0, 0}},
      {"plane z = 0", {{1, 1, 0}, {-2, 3, 0}, {4, -1, 0}, {0, 0, 0}}, {0, 0, 1}},
      {"plane y = 5, off the origin", {{10, 5, 10}, {12, 5, 9}, {9, 5, 14}}, {0, 1, 0}},
      {"det x ties det y: y wins", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 2}, {0, 0, -2}}, {0, 1, 0}},
      {"det y ties det z: z wins", {{2, 0, 0}, {-2, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}, {0, 0, 1}},
      {"on the x axis: no plane", {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}}, {0, 0, 0}},
      {"all at one point", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {0, 0, 0}},
      {"two points", {{0, 0, 0}, {1, 0, 0}}, {0, 1, 0}},
      {"none", {}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MyAddForce::GetNormal(c.points), c.normal);
  }
  const Vec3 tilted = MyAddForce::GetNormal({{0, 0, 0}, {1, 1, 0}, {0, 0, 1}, {1, 1, 1}});  // the plane y = x
  // A plane has two opposite normals, so the checks accept either sign and only require x and y to
  // be opposite.
  EXPECT_NEAR(std::abs(tilted.x), std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(tilted.x, -tilted.y, 1e-5f);
  EXPECT_NEAR(tilted.z, 0, 1e-6f);

  // No points give the origin, not a division by zero.
  EXPECT_EQ(MyAddForce::GetCenter({}), Vec3{});
  EXPECT_EQ(MyAddForce::GetCenter({{3, 0, -6}, {3, 6, 0}, {3, 0, 0}}), (Vec3{3, 2, -2}));
  // Each point is divided before it is added: 0.1 / 3 three times is not 0.3 / 3.
  const float third = 0.1f / 3;
  EXPECT_EQ(MyAddForce::GetCenter({{0.1f, 0, 0}, {0.1f, 0, 0}, {0.1f, 0, 0}}).x, third + third + third);
}

using fixtures::Room;

TEST(ForceController, APushMovesTheCharacterAlongTheAxisAndStopsWhenSwitchedOff) {
  Room r(1);
  hm::RigidBody& body = r.Body(r.players[1]);
  r.Seconds(1);  // settle on the floor
  const hm::Vec3 start = body.Position();
  // An assertion, because the later height check means nothing if the character is still falling.
  ASSERT_NEAR(start.y, 1, 0.02f);
  r.force->ActivateBackForce(200);
  r.Seconds(0.5);
  EXPECT_LT(body.Velocity().z, -15) << "towards (0, 0, -1) at close to 20 units/s";
  // Full speed for the whole half second would cover 10 units, so 7 leaves room for getting up to
  // speed.
  EXPECT_LT(body.Position().z, start.z - 7);
  EXPECT_NEAR(body.Position().x, start.x, 1e-3f) << "along the axis only";
  EXPECT_NEAR(body.Position().y, start.y, 0.02f);
  r.force->DisableForces();
  r.Seconds(3);
  EXPECT_LT(body.Velocity().Length(), 0.05f);
  // Measured again after the slowdown, so the last check is about staying put and not about the
  // distance slid.
  const hm::Vec3 stopped = body.Position();
  r.Seconds(1);
  EXPECT_NEAR(body.Position().z, stopped.z, 1e-3f);
}

}  // namespace
}  // namespace hollowmere
