/*
 * Collects what code asks of a body in the body's own fields, for the physics world to take up at
 * its next step. Velocity, force, wake and sleep calls store their request and then tell the world
 * through Asked; before the first OnEnable there is no world to tell, and the request simply waits
 * in the fields. Pose is the exception, read from and written straight to the object's transform.
 * Bodies and colliders alike report to the world when they are enabled, disabled or destroyed.
 */
#include "physics/RigidBody.h"

#include <cmath>

#include "core/Engine.h"
#include "core/Text.h"
#include "core/SceneObject.h"
#include "physics/PhysicsWorld.h"

namespace hm {

namespace {
// One NaN or infinite component spoils the whole vector; callers then return early and keep their
// earlier state.
bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// A negative value becomes a huge unsigned number, so one comparison covers both ends. Anything
// out of range lands in slot 0, continuous force, instead of past the end of the arrays.
std::size_t RigidBody::Index(ForceMode m) {
  const auto i = static_cast<std::size_t>(m);
  return i < kForceModeCount ? i : 0;
}

Vec3 RigidBody::Position() const { return GetTransform().Position(); }
Quat RigidBody::Rotation() const { return GetTransform().Rotation(); }
void RigidBody::SetPosition(Vec3 world) {
  if (Finite(world)) GetTransform().SetPosition(world);
}
void RigidBody::SetRotation(Quat world) { GetTransform().SetRotation(world); }

void RigidBody::SetVelocity(Vec3 v) {
  if (!Finite(v)) return;
  velocity_ = v;
  // A velocity set after Sleep() in the same frame wins: the body wakes with it.
  wakeRequested_ = true;
  sleepRequested_ = false;
  if (world_) world_->Asked();
}

void RigidBody::SetAngularVelocity(Vec3 w) {
  if (!Finite(w)) return;
  const float len = w.Length();
  // Scaling the whole vector keeps the axis: with a maximum of 7, (0, 14, 0) is multiplied by 0.5
  // and becomes (0, 7, 0).
  angularVelocity_ = len > maxAngularVelocity_ ? w * (maxAngularVelocity_ / len) : w;
  wakeRequested_ = true;
  sleepRequested_ = false;
  if (world_) world_->Asked();
}

void RigidBody::SetMaxAngularVelocity(float radiansPerSecond) {
  if (!(radiansPerSecond >= 0)) return;  // refuses NaN too
  maxAngularVelocity_ = radiansPerSecond;
}

void RigidBody::AddForce(Vec3 force, ForceMode mode) {
  if (!Finite(force)) return;
  // Summed per mode because each mode treats mass and step time differently: two impulses of (0,
  // 2, 0) leave (0, 4, 0) in slot 2.
  force_[Index(mode)] += force;
  pushed_ = true;
  if (world_) world_->Asked();
}

void RigidBody::AddTorque(Vec3 torque, ForceMode mode) {
  if (!Finite(torque)) return;
  torque_[Index(mode)] += torque;
  pushed_ = true;
  if (world_) world_->Asked();
}

namespace {
// Refuses an unknown number where Index would fold it into slot 0. `mode` is left unset then, so
// it may be read only after true.
bool ModeOf(std::int32_t number, ForceMode& mode) {
  if (number < 0 || number >= static_cast<std::int32_t>(kForceModeCount)) return false;
  mode = static_cast<ForceMode>(number);
  return true;
}
}  // namespace

void RigidBody::AddForceInMode(Vec3 force, std::int32_t mode) {
  ForceMode m;
  if (ModeOf(mode, m)) AddForce(force, m);
  else GetEngine().GetLog().Error("rigid body on '" + Object().name + "': force mode " + std::to_string(mode) +
                                  " is not 0 to 3; nothing is added");
}

void RigidBody::AddTorqueInMode(Vec3 torque, std::int32_t mode) {
  ForceMode m;
  if (ModeOf(mode, m)) AddTorque(torque, m);
  else GetEngine().GetLog().Error("rigid body on '" + Object().name + "': force mode " + std::to_string(mode) +
                                  " is not 0 to 3; nothing is added");
}


void RigidBody::WakeUp() {
  wakeRequested_ = true;
  sleepRequested_ = false;
  if (world_) world_->Asked();
}

void RigidBody::Sleep() {
  // Stopped at once, so that a velocity set later in the same frame keeps only itself.
  velocity_ = angularVelocity_ = {};
  // The two request flags exclude each other, so the last call before a step wins. Forces already
  // added stay pending.
  sleepRequested_ = true;
  wakeRequested_ = false;
  if (world_) world_->Asked();
}

std::string RigidBody::Describe() const {
  auto vec = [](Vec3 v) { return "(" + FormatFloat(v.x) + ", " + FormatFloat(v.y) + ", " + FormatFloat(v.z) + ")"; };
  std::string text = "body at " + vec(Position()) + " velocity " + vec(velocity_);
  if (kinematic) text += " kinematic";
  else if (!awake_) text += " asleep";
  // Must keep the order of ForceMode, whose values index both this table and the force lists.
  static constexpr const char* kModes[kForceModeCount] = {"force", "acceleration", "impulse", "velocity change"};
  for (const auto& [list, what] : {std::pair{&lastForce_, ""}, std::pair{&lastTorque_, "torque "}})
    for (std::size_t m = 0; m < kForceModeCount; ++m)
      if ((*list)[m] != Vec3{}) text += std::string(", ") + what + kModes[m] + " " + vec((*list)[m]);
  return text;
}

// Not said as rules: float bounds, which no rule kind holds.
void RigidBody::CheckAuthoring(std::vector<std::string>& faults) const {
  // Negated so that a NaN mass is a fault too.
  if (!(mass > 0)) faults.push_back("mass must be above 0, got " + FormatFloat(mass));
  if (linearDrag < 0) faults.push_back("linearDrag must not be negative, got " + FormatFloat(linearDrag));
  if (angularDrag < 0) faults.push_back("angularDrag must not be negative, got " + FormatFloat(angularDrag));
}

void RigidBody::OnEnable() {
  world_ = &PhysicsWorld::Of(GetEngine());
  world_->Changed(*this);
}

// The world pointer is kept here, so that OnDestroy can still report; it is null only for a body
// that was never enabled.
void RigidBody::OnDisable() {
  if (world_) world_->Changed(*this);
}

void RigidBody::OnDestroy() {
  if (world_) world_->Changed(*this);
}

bool Collider::ParseShape(Shape& out) const {
  if (shape == "box") out = Shape::Box;
  else if (shape == "sphere") out = Shape::Sphere;
  else if (shape == "capsule") out = Shape::Capsule;
  else return false;
  return true;
}

// Not said as rules: what holds depends on the shape its text names.
void Collider::CheckAuthoring(std::vector<std::string>& faults) const {
  Shape kind;
  if (!ParseShape(kind)) {
    faults.push_back("shape must be box, sphere or capsule, got '" + shape + "'");
    // `kind` has no value after a failed parse, so the checks below cannot run.
    return;
  }
  if (kind == Shape::Box && !(size.x > 0 && size.y > 0 && size.z > 0))
    faults.push_back("a box's size must be above 0 on every axis");
  if (kind != Shape::Box && !(radius > 0)) faults.push_back("radius must be above 0, got " + FormatFloat(radius));
  // The two caps alone take up twice the radius: at radius 0.5 a height of 1 passes and 0.9 is a
  // fault.
  if (kind == Shape::Capsule && height < 2 * radius)
    faults.push_back("a capsule's height must be at least twice its radius");
  if (friction < 0) faults.push_back("friction must not be negative, got " + FormatFloat(friction));
}

void Collider::OnEnable() {
  world_ = &PhysicsWorld::Of(GetEngine());
  world_->Changed(*this);
}

void Collider::OnDisable() {
  if (world_) world_->Changed(*this);
}

void Collider::OnDestroy() {
  if (world_) world_->Changed(*this);
}

}  // namespace hm
