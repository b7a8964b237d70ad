// The force controller: while a push is switched on by the scene's wiring, pushes
// the current character's body along one world axis towards 20 units per second.
// Sits on the level game manager's object and lives with the level scene. Also the
// home of a few static rigid-body and plane-fitting operations.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Ref.h"
#include "physics/RigidBody.h"

namespace hollowmere {

class MyAddForce : public hm::Component {
 public:
  hm::Ref<hm::RigidBody> mainPlayerR;  // found on the first frame
  float velForce = 200;                // force gain of the push
  bool useLeftForce = false;           // towards (-1, 0, 0)
  bool useRightForce = false;          // towards (1, 0, 0)
  bool useForwardForce = false;        // towards (0, 0, 1)
  bool useBackForce = false;           // towards (0, 0, -1)
  bool useUpForce = false;             // towards (0, 1, 0)

  // Switch one horizontal push on (the others off, the up push as it was), or the up
  // push on (the others as they were), with `value` as the gain.
  void ActivateLeftForce(float value);
  void ActivateRightForce(float value);
  void ActivateForwardForce(float value);
  void ActivateBackForce(float value);
  void ActivateUpForce(float value);
  // Every push off, gain 0.
  void DisableForces();

  // Adds the force that takes the part of the body's velocity along `velocity`
  // towards it, gain `force` held within plus or minus mass / step. A null body adds nothing.
  static void ApplyForceToReachVelocity(hm::RigidBody* rigidbody, hm::Vec3 velocity, float force,
                                        hm::ForceMode mode = hm::ForceMode::ContinuousForce);
  // Adds the torque that spins the body about the axis of `rotation` towards `rps`
  // revolutions per second; may raise, never lowers, its maximum angular velocity.
  static void ApplyTorqueToReachRPS(hm::RigidBody* rigidbody, hm::Quat rotation, float rps, float force);
  // Radians per second about the rotation's axis, as long as its angle.
  static hm::Vec3 QuaternionToAngularVelocity(hm::Quat rotation);
  static hm::Quat AngularVelocityToQuaternion(hm::Vec3 angularVelocity);
  // Unit normal of the plane fitted through the points; (0, 1, 0) for fewer than three,
  // (0, 0, 0) when they fix no plane.
  static hm::Vec3 GetNormal(const std::vector<hm::Vec3>& points);
  // Mean of the points, each divided before it is added; (0, 0, 0) for none.
  static hm::Vec3 GetCenter(const std::vector<hm::Vec3>& points);

  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnFirstFrame() override;
  void OnPhysicsStep() override;

 private:
  void Switch(float value, bool left, bool right, bool forward, bool back);
};

BOOST_DESCRIBE_STRUCT(MyAddForce, (),
                      (mainPlayerR, velForce, useLeftForce, useRightForce, useForwardForce, useBackForce, useUpForce,
                       ActivateLeftForce, ActivateRightForce, ActivateForwardForce, ActivateBackForce, ActivateUpForce,
                       DisableForces))
HM_COMPONENT(MyAddForce);

}  // namespace hollowmere
