/*
 * Turns switched-on pushes into forces on the character's rigid body. The scene's wiring sets
 * direction flags and one shared gain, and each physics step reads them, picks a single direction
 * and hands a target velocity to the force routine. The body is looked up on the first frame, and
 * until it is found a step pushes nothing. The torque, rotation and plane-fitting routines are
 * static and use none of that state.
 */
#include "MyAddForce.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "Faults.h"
#include "MyGameMAnager.h"
#include "SavedCharacter.h"
#include "core/Engine.h"
#include "core/SceneObject.h"

// Every expression below keeps the order of operations it is written in: the force
// values are compared bit for bit, so no term may be regrouped or fused.

namespace hollowmere {

namespace {

using hm::Quat;
using hm::Vec3;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 0.017453292f;

float Length(Vec3 v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }
float SquaredLength(Vec3 v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
float Inner(Vec3 a, Vec3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
// A vector of length 0.00001 or less gives the zero vector instead of a division by almost
// nothing, so callers must accept a result that is not of unit length.
Vec3 Normalize(Vec3 v) {
  const float len = Length(v);
  return len > 0.00001f ? Vec3{v.x / len, v.y / len, v.z / len} : Vec3{};
}
Vec3 Scale(Vec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
Vec3 Divide(Vec3 v, float s) { return {v.x / s, v.y / s, v.z / s}; }
Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Sets the four horizontal flags together, so the last horizontal call wins; the up flag has to be
// cleared separately, as DisableForces does.
void MyAddForce::Switch(float value, bool left, bool right, bool forward, bool back) {
  velForce = value;
  useLeftForce = left;
  useRightForce = right;
  useForwardForce = forward;
  useBackForce = back;
}

void MyAddForce::ActivateLeftForce(float value) { Switch(value, true, false, false, false); }
void MyAddForce::ActivateRightForce(float value) { Switch(value, false, true, false, false); }
void MyAddForce::ActivateForwardForce(float value) { Switch(value, false, false, true, false); }
void MyAddForce::ActivateBackForce(float value) { Switch(value, false, false, false, true); }
// Replaces the shared gain even while a horizontal push is on; that push then keeps its direction
// with the new gain, because the step tests the up flag last.
void MyAddForce::ActivateUpForce(float value) {
  velForce = value;
  useUpForce = true;
}

void MyAddForce::DisableForces() {
  Switch(0, false, false, false, false);
  useUpForce = false;
}

void MyAddForce::OnFirstFrame() {
  hm::SceneObject* character = SavedCharacter(*this);
  if (!character) return;
  mainPlayerR = character->Get<hm::RigidBody>();
  if (!mainPlayerR) LogFault(*this, "the character '" + character->id + "' has no rigid body to push");
}

// Not said as rules: what it needs is on the characters of another component of its object.
void MyAddForce::CheckAuthoring(std::vector<std::string>& faults) const {
  const auto* manager = Object().Get<MyGameMAnager>();
  if (!manager) {
    faults.push_back("there is no MyGameMAnager on this object to give the characters");
    return;
  }
  // Empty entries in the list are passed over without a fault; the number reported counts from 0.
  for (std::size_t i = 0; i < manager->all_Players.size(); ++i)
    if (const hm::SceneObject* p = manager->all_Players[i].get(); p && !p->Get<hm::RigidBody>())
      faults.push_back("character " + std::to_string(i) + " of all_Players has no rigid body to push");
}

void MyAddForce::OnPhysicsStep() {
  Vec3 direction;
  if (useLeftForce) direction = {-1, 0, 0};
  else if (useRightForce) direction = {1, 0, 0};
  else if (useForwardForce) direction = {0, 0, 1};
  else if (useBackForce) direction = {0, 0, -1};
  else if (useUpForce) direction = {0, 1, 0};
  else return;
  // No character body (an empty character list): there is nothing to push.
  ApplyForceToReachVelocity(mainPlayerR.get(), Scale(direction, 20), velForce, hm::ForceMode::ContinuousForce);
}

// Works as a proportional controller: the force is the gain times the velocity still missing along
// the target. For a target of 20, drag 0.5, mass 1, a step of 0.02 and a body already moving at 5
// that way, the target becomes 20.1, a gain of 200 is held to 50, and the force is (20.1 - 5) * 50
// = 755.
void MyAddForce::ApplyForceToReachVelocity(hm::RigidBody* rigidbody, Vec3 velocity, float force, hm::ForceMode mode) {
  if (!rigidbody) return;
  if (force == 0 || Length(velocity) == 0) return;
  const Vec3 target = Add(velocity, Scale(Scale(Normalize(velocity), 0.2f), rigidbody->linearDrag));
  // A force acting for one step changes velocity by force * step / mass, so at this gain one step
  // closes the whole gap; a larger one would overshoot.
  const float limit = rigidbody->mass / static_cast<float>(rigidbody->GetEngine().FixedStep());
  force = Clamp(force, -limit, limit);
  const Vec3 v = rigidbody->Velocity();
  if (Length(v) == 0) {
    rigidbody->AddForce(Scale(target, force), mode);
    return;
  }
  // The body's velocity projected onto the target direction. Only this part is subtracted, so
  // sideways motion is neither braked nor fed.
  const Vec3 along = Divide(Scale(Normalize(target), Inner(target, v)), Length(target));
  rigidbody->AddForce(Scale(Sub(target, along), force), mode);
}

void MyAddForce::ApplyTorqueToReachRPS(hm::RigidBody* rigidbody, Quat rotation, float rps, float force) {
  if (!rigidbody) return;
  const float drag = rigidbody->angularDrag;
  float angle = 0;
  Vec3 axis;
  rotation.ToAngleAxis(angle, axis);
  if (force == 0 || SquaredLength(axis) < 9.9999994e-11f) return;
  // Revolutions become radians per second, plus 20 for each unit of angular drag: 1 revolution
  // with drag 0.05 gives about 6.28 + 1 = 7.28.
  const float target = 2 * rps * kPi + 20 * drag;
  // The cap is raised before the torque is added, as the body could not otherwise reach the target
  // spin.
  if (target > rigidbody->MaxAngularVelocity()) rigidbody->SetMaxAngularVelocity(target);
  const float limit = 2 * kPi * rigidbody->mass / static_cast<float>(rigidbody->GetEngine().FixedStep());
  force = Clamp(force, -limit, limit);
  const Vec3 w = rigidbody->AngularVelocity();
  const float axisSquared = Inner(axis, axis);
  const Vec3 along = axisSquared < std::numeric_limits<float>::denorm_min()
                         ? Vec3{}
                         : Divide(Scale(axis, Inner(w, axis)), axisSquared);
  rigidbody->AddTorque(Scale(Scale(axis, target - Length(along)), force), hm::ForceMode::ContinuousForce);
}

Vec3 MyAddForce::QuaternionToAngularVelocity(Quat rotation) {
  float unusedDegrees = 0;
  Vec3 axis;
  rotation.ToAngleAxis(unusedDegrees, axis);
  // The angle in radians, for the same rotation as that axis (angle 0 to 180 degrees),
  // turned into degrees and back by the two constants as written, each rounding once.
  Quat q = rotation.Normalized();
  // A quaternion and its negation are the same rotation; taking the one with w not negative gives
  // the shorter angle. For w = -0.5 that is 120 degrees, not 240.
  if (q.w < 0) q = {-q.w, -q.x, -q.y, -q.z};
  const float radians = 2.0f * std::acos(Clamp(q.w, -1.0f, 1.0f));
  return Scale(Scale(axis, radians * kRadToDeg), kDegToRad);
}

// The vector's length is the angle turned in one second and its direction the axis: (0, pi/2, 0)
// gives 90 degrees about y.
Quat MyAddForce::AngularVelocityToQuaternion(Vec3 angularVelocity) {
  const Vec3 w = Scale(angularVelocity, kRadToDeg);
  return Quat::AngleAxis(Length(w), Normalize(w));
}

Vec3 MyAddForce::GetCenter(const std::vector<Vec3>& points) {
  Vec3 c;
  const auto n = static_cast<float>(points.size());
  for (const Vec3& p : points) c = Add(c, Divide(p, n));
  return c;
}

Vec3 MyAddForce::GetNormal(const std::vector<Vec3>& points) {
  if (points.size() < 3) return {0, 1, 0};
  const Vec3 c = GetCenter(points);
  float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
  for (const Vec3& p : points) {
    const Vec3 r = Sub(p, c);
    xx += r.x * r.x;
    xy += r.x * r.y;
    xz += r.x * r.z;
    yy += r.y * r.y;
    yz += r.y * r.z;
    zz += r.z * r.z;
  }
  // Each determinant measures how well the normal can be solved with that component held fixed;
  // the largest is used to keep the division in Normalize well away from zero. For (0,0,0),
  // (1,0,0) and (0,0,1), detY is 1/3 and the others 0, giving (0, 1, 0). The order of the points
  // does not affect which side the normal faces, as the chosen component is positive.
  const float detX = yy * zz - yz * yz;
  const float detY = xx * zz - xz * xz;
  const float detZ = xx * yy - xy * xy;
  Vec3 d;
  if (detX > detY && detX > detZ) d = {detX, xz * yz - xy * zz, xy * yz - xz * yy};
  else if (detY > detZ) d = {xz * yz - xy * zz, detY, xy * xz - yz * xx};
  else d = {xy * yz - xz * yy, xy * xz - yz * xx, detZ};
  return Normalize(d);
}

}  // namespace hollowmere
