// The controller kit's enemy behaviour: an enemy stands at its post until its target
// (the look target its head tracking was given) comes within sight, then runs to it on
// the ground, steering round what stands in its way, turns to face it and, within
// reach, winds up and strikes, then cools down before the next blow. A blow lands only
// if the target is still within reach and in front when the wind-up ends, so a player
// who sees it coming can step away. An enemy that is down, not aggressive, disabled or
// hidden does nothing; one whose target is down or out of sight walks back to its post.
// Needs the enemy's AICombatController on the same object (its health and whether it
// fights) and moves the object's rigid body (a capsule) when it has one. Lives with the
// enemy's object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Math.h"

namespace hm {

class AICombatController;
class FightRoster;
class PhysicsWorld;
class AIHeadTrack;
class HealthController;
class RigidBody;
class SceneObject;

class AIFighter : public Component {
 public:
  float sightRange = 12;     // units: a target nearer than this is chased
  float runSpeed = 3.5f;     // units per second on the ground
  float acceleration = 20;   // units per second squared: how fast it reaches its speed
  float turnSpeed = 360;     // degrees per second
  float attackReach = 1.2f;  // units from its body's edge to the target's
  float attackArc = 100;     // degrees, the whole arc in front that a blow reaches
  float attackDamage = 20;
  float windUpTime = 0.6f;   // seconds from the start of a blow to the moment it lands
  float coolDown = 1.2f;     // seconds after a blow before the next wind-up

  enum class State : std::uint8_t { AtPost, Returning, Chasing, WindingUp, CoolingDown, Idle, Down };
  State GetState() const { return state_; }
  // "at its post", "chasing", "winding up", ...
  static const char* StateName(State state);
  // Where it came to life or was last shown: it returns there.
  Vec3 Post() const { return post_; }

  // "winding up at "knight", facing 180", "down", ...
  std::string Describe() const override;
  // Its fields as the scene gives them: none negative, none that is not a number.
  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnPhysicsStep() override;

 private:
  HealthController* Target() const;
  bool InReach(const HealthController& target) const;
  bool InFront(Vec3 point) const;
  void Enter(State state, const HealthController* target);
  void Face(Vec3 point, float dt);
  void Steer(Vec3 goal, const SceneObject* goalObject, float speed, float dt);
  void Stop(float dt);

  // The engine's roster and world, kept from the enable on: both outlive every component.
  FightRoster* roster_ = nullptr;
  PhysicsWorld* world_ = nullptr;
  AICombatController* health_ = nullptr;
  AIHeadTrack* head_ = nullptr;
  RigidBody* body_ = nullptr;
  Vec3 post_;
  State state_ = State::AtPost;
  float windUp_ = 0, coolDown_ = 0;
  std::int8_t steerSide_ = 1;  // the side it last turned to round something, kept so it does not dither
  std::uint8_t steerCheck_ = 0;  // steps until it looks ahead again
  float steerTurn_ = 0;          // degrees off the way to its goal, as last chosen
};

BOOST_DESCRIBE_STRUCT(AIFighter, (),
                      (sightRange, runSpeed, acceleration, turnSpeed, attackReach, attackArc, attackDamage,
                       windUpTime, coolDown))
HM_COMPONENT(AIFighter);

}  // namespace hm
