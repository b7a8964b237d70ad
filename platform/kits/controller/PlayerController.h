// The controller kit's player controller: the character the player steers. Each physics
// step it moves the character's body (a capsule collider on a dynamic rigid body) towards
// what the move stick asks, relative to the camera's heading, through bounded velocity
// changes, so that whatever else pushes the body still moves it. Also the character's
// health and its one dead state. Lives with the character's object.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Math.h"
#include "core/Ref.h"
#include "kits/controller/HealthController.h"

namespace hm {

class Engine;
class RigidBody;
class Collider;
class SceneObject;
class ThirdPersonCamera;

enum class Locomotion { FreeWithStrafe, OnlyStrafe };

// What the character is doing, as `look`, the picture and the HUD show it.
enum class Activity { Standing, Walking, Running, InTheAir, Down };

class PlayerController : public HealthController {
 public:
  std::string locomotionType = "FreeWithStrafe";  // "FreeWithStrafe" or "OnlyStrafe"
  bool rotateByCamera = false;                    // strafing turns with the camera
  float walkSpeed = 2.5f;        // units per second with the stick half way out
  float runSpeed = 6;            // units per second with the stick all the way out
  float acceleration = 40;       // units per second squared towards the stick's speed, on the ground
  float airAcceleration = 10;    // the same in the air
  float groundFriction = 0;      // units per second squared off motion it did not make itself, on the ground and unpushed (0: its drag alone)
  float jumpSpeed = 7;           // upwards, units per second
  float coyoteTime = 0.15f;      // seconds after leaving the ground when a jump still starts
  float jumpBufferTime = 0.15f;  // seconds a jump pressed early is kept for the landing
  float stepHeight = 0.35f;      // highest ledge walked onto without a jump
  float slopeLimit = 45;         // degrees: steeper ground is not stood on
  float pushStrength = 150;      // newtons at most on a light body in the way
  float lightMass = 20;          // kilograms: a dynamic body up to this is pushed
  float killHeight = -20;        // feet below this height: the character falls to its death

  void SetLocomotion(Locomotion mode);
  // An unknown scene text counts as free movement with strafing (the check reports it).
  Locomotion GetLocomotion() const;
  void SetRotateByCamera(bool value) { rotateByCamera = value; }

  // The character's one dead state, whatever put it there (a fall, the kill zone, its
  // health run out): its health is 0, onDead has run once, and neither input nor damage
  // reaches it until something raises its health again (the revive). Falling while down,
  // or while its object is not in play, changes nothing.
  void Fall();
  // The same dead state for wiring that reports the death itself (the kill zone calls
  // TriggerKillPlayer beside it): onDead does not run, so the death is still reported once.
  void FallReported();
  bool IsFallen() const { return IsDead(); }
  // The active character of the loaded scenes that the player steers, or nullptr.
  static PlayerController* Playing(Engine& engine);

  Activity GetActivity() const;
  bool IsGrounded() const { return grounded_; }
  // Degrees about the vertical the character faces, 0 along +z, clockwise seen from above.
  float Heading() const;
  // The feet, the capsule's lowest point.
  Vec3 Feet() const;
  // The heading the stick is relative to: the camera's, or the character's own without a camera.
  float SteeringYaw();

  // Its health as a health controller shows it, then ", strafing only" and ", turns with the
  // camera" when so, then while in play what it is doing and where it faces: ", running,
  // facing 90".
  std::string Describe() const override;
  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnPhysicsStep() override;
  void OnFrame() override;

 private:
  struct Capsule {
    float radius = 0.4f, height = 1.8f;
    Vec3 center{0, 0.9f, 0};
  };
  Capsule Shape() const;
  void TakeJumpPress();
  void Probe(RigidBody& body, const Capsule& c, float dt);
  void StepUp(RigidBody& body, const Capsule& c, Vec3 direction);
  void Carry();
  void Face(float degrees);

  Ref<ThirdPersonCamera> camera_;
  mutable Ref<Collider> collider_;  // its collider, looked up once it has one
  Vec3 lastPosition_;
  bool seen_ = false;  // lastPosition_ holds where the last step left it
  Vec3 own_;  // the horizontal velocity the character gave itself, as far as the body still has it
  bool grounded_ = false, wasGrounded_ = false, jumping_ = false, fallenBefore_ = false;
  float groundGap_ = 0;
  Vec3 groundNormal_{0, 1, 0};
  SceneObject* standingOn_ = nullptr;  // what the ground probe met this step, while grounded
  Ref<SceneObject> carrier_;           // the kinematic body stood on at the last step...
  Vec3 carrierAt_;                     // ...and its pose then
  Quat carrierTurn_;
  double lastGrounded_ = -1e9, jumpAsked_ = -1e9;  // seconds of game time
  float speed_ = 0;  // horizontal speed the stick asks for, units per second
};

BOOST_DESCRIBE_STRUCT(PlayerController, (HealthController),
                      (locomotionType, rotateByCamera, walkSpeed, runSpeed, acceleration, airAcceleration,
                       groundFriction, jumpSpeed, coyoteTime, jumpBufferTime, stepHeight, slopeLimit, pushStrength,
                       lightMass, killHeight, Fall, FallReported))
HM_COMPONENT(PlayerController);

}  // namespace hm
