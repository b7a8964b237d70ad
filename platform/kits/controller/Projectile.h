// What the character shoots or throws while it is in the air: an arrow flies straight
// until it meets something or has flown its range; a thrown body falls in an arc until it
// meets something or lands. Each step sweeps the stretch it covers through the physics
// world, so it stops at the first wall, floor or body on its way and never passes
// through one, however fast it flies. Plain data, moved by the character's attack.
#pragma once

#include <cstdint>

#include "core/Math.h"

namespace hm {

class FightRoster;
class HealthController;
class PhysicsWorld;
class SceneObject;

struct Projectile {
  enum class Kind : std::uint8_t { Arrow, Thrown };
  Kind kind = Kind::Arrow;
  Vec3 position;
  Vec3 velocity;         // units per second
  float damage = 0;
  float left = 0;        // an arrow: units it may still fly; a thrown body: seconds
  bool falls = false;    // under gravity
  std::uint32_t serial = 0;  // the shooter's count of its shots: tells one in flight from another

  const char* Name() const { return kind == Kind::Arrow ? "arrow" : "thrown body"; }
};

// What one step of flight came to.
struct Flight {
  enum class Outcome : std::uint8_t { Flying, HitFighter, Stopped, Spent };
  Outcome outcome = Outcome::Flying;
  HealthController* fighter = nullptr;  // HitFighter: who was hit
  SceneObject* object = nullptr;        // HitFighter, Stopped: the object met
  Vec3 at;                              // where it ended
};

// Moves `shot` by one step of `seconds`, passing through the bodies of `shooter`.
Flight Fly(Projectile& shot, float seconds, PhysicsWorld& world, FightRoster& roster,
           const SceneObject* shooter, Vec3 gravity);

}  // namespace hm
