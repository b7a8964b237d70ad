// A rigid body: moves its scene object under gravity, forces and contacts. Lives
// with its object; takes part in the physics step while its object is active.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Rules.h"

namespace hm {

class PhysicsWorld;

// How an added force or torque changes the motion at the next physics step.
enum class ForceMode : std::int32_t {
  ContinuousForce,  // over the step: velocity += value / mass * step
  Acceleration,     // over the step, mass ignored: velocity += value * step
  Impulse,          // at once: velocity += value / mass
  VelocityChange,   // at once, mass ignored: velocity += value
};
inline constexpr std::size_t kForceModeCount = 4;

class RigidBody : public Component {
 public:
  float mass = 1;             // kilograms; at least kMinimumMass is used
  float linearDrag = 0;       // per second; see docs/physics.md
  float angularDrag = 0.05f;  // per second
  bool kinematic = false;     // moved only by its transform, pushes others, feels nothing
  bool gravity = true;
  bool freezeRotation = false;  // contacts and torques never turn it (characters)

  static constexpr float kMinimumMass = 1e-7f;
  static constexpr float kDefaultMaxAngularVelocity = 7;  // radians per second

  // World pose: the object's transform. Setting it moves the body at the next step.
  Vec3 Position() const;
  Quat Rotation() const;
  void SetPosition(Vec3 world);
  void SetRotation(Quat world);

  // Units per second, world space.
  Vec3 Velocity() const { return velocity_; }
  void SetVelocity(Vec3 v);
  // Radians per second about a world axis; never above the maximum.
  Vec3 AngularVelocity() const { return angularVelocity_; }
  void SetAngularVelocity(Vec3 w);
  float MaxAngularVelocity() const { return maxAngularVelocity_; }
  void SetMaxAngularVelocity(float radiansPerSecond);
  void SetKinematic(bool value) { kinematic = value; }

  // Applied at the next physics step, then cleared. Values that are not finite are refused.
  void AddForce(Vec3 force, ForceMode mode = ForceMode::ContinuousForce);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::ContinuousForce);
  // The same for scene wiring and scripts, the mode by number: 0 continuous force,
  // 1 acceleration, 2 impulse, 3 velocity change. Another number logs an error and adds nothing.
  void AddForceInMode(Vec3 force, std::int32_t mode);
  void AddTorqueInMode(Vec3 torque, std::int32_t mode);

  // What has been added in `mode` since the last step.
  Vec3 PendingForce(ForceMode mode) const { return force_[Index(mode)]; }
  Vec3 PendingTorque(ForceMode mode) const { return torque_[Index(mode)]; }
  // What the last physics step applied in `mode` (nothing to a kinematic body).
  Vec3 LastForce(ForceMode mode) const { return lastForce_[Index(mode)]; }
  Vec3 LastTorque(ForceMode mode) const { return lastTorque_[Index(mode)]; }

  // A body at rest falls asleep and costs almost nothing until something wakes it:
  // a contact, a force, a velocity or a pose set from code.
  bool IsAwake() const { return awake_; }
  void WakeUp();
  void Sleep();

  float EffectiveMass() const { return mass >= kMinimumMass ? mass : kMinimumMass; }

  // "body at (x, y, z) velocity (x, y, z)", with "kinematic" or "asleep" when so, then
  // what the last step applied, each mode that was not zero: "force (x, y, z)",
  // "acceleration ...", "impulse ...", "velocity change ...", and "torque ..." likewise.
  std::string Describe() const override;

  // A mass that is not positive or a negative drag.
  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  static std::size_t Index(ForceMode m);

  // First, near the public fields a step also reads of every body.
  bool awake_ = true;
  bool wakeRequested_ = false, sleepRequested_ = false;
  // Something was added since the last step, or the last step applied something: the
  // step has this body's forces to apply or to clear. A body asleep with neither costs
  // the step nothing.
  bool pushed_ = false, applied_ = false;
  Vec3 velocity_, angularVelocity_;
  float maxAngularVelocity_ = kDefaultMaxAngularVelocity;
  std::array<Vec3, kForceModeCount> force_{}, torque_{};
  std::array<Vec3, kForceModeCount> lastForce_{}, lastTorque_{};
  PhysicsWorld* world_ = nullptr;  // while enlisted; the world outlives every component
};

BOOST_DESCRIBE_STRUCT(RigidBody, (),
                      (mass, linearDrag, angularDrag, kinematic, gravity, freezeRotation, SetVelocity,
                       SetAngularVelocity, SetKinematic, AddForceInMode, AddTorqueInMode, WakeUp, Sleep))
HM_COMPONENT(RigidBody);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const RigidBody*) {
  using namespace hm::rules;
  return Declare(OwnCheck{}, Within(&RigidBody::AddForceInMode, 1, 0, 3, "force mode {} is not 0 to 3"),
                 Within(&RigidBody::AddTorqueInMode, 1, 0, 3, "force mode {} is not 0 to 3"));
}

// The solid shape of a scene object for contacts, relative to its transform. On an
// object with a rigid body it is that body's shape; without one it is a static
// collider (floors, walls) that follows its transform. Lives with its object.
class Collider : public Component {
 public:
  std::string shape = "box";  // "box", "sphere" or "capsule"
  Vec3 center;                // offset from the object's origin, in its own frame
  Vec3 size{1, 1, 1};         // box: full extents along the object's axes
  float radius = 0.5f;        // sphere and capsule
  float height = 2;           // capsule: end to end along the object's y axis, caps included
  float friction = 0.5f;

  enum class Shape { Box, Sphere, Capsule };
  // The shape named by `shape`, or nothing for an unknown name.
  [[nodiscard]] bool ParseShape(Shape& out) const;

  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
};

BOOST_DESCRIBE_STRUCT(Collider, (), (shape, center, size, radius, height, friction))
HM_COMPONENT(Collider);

}  // namespace hm
