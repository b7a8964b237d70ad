// The engine's dynamics world: every active rigid body and collider of the loaded
// scenes, stepped once per fixed physics step after the components' physics steps.
// One per engine, made when the first body or collider comes to life; lives until
// the engine goes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "core/Math.h"

namespace hm {

class Engine;
class Collider;
class RigidBody;
class SceneObject;

// What a ray met first: the object whose body or collider it is, where, the surface's
// normal there, and how far along the ray (0 at its start, 1 at its end).
struct RayHit {
  SceneObject* object = nullptr;
  Vec3 point;
  Vec3 normal;
  float fraction = 1;
};

class PhysicsWorld {
 public:
  explicit PhysicsWorld(Engine& engine);
  // The engine's one world, made on first use.
  static PhysicsWorld& Of(Engine& engine);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Units per second squared, for bodies with gravity on.
  Vec3 Gravity() const { return gravity_; }
  void SetGravity(Vec3 g) { gravity_ = g; }

  // One step of `seconds`: code's poses and velocities go in, forces are applied,
  // contacts are solved, and the bodies' poses come back to their transforms.
  void Step(float seconds);

  // Dynamic bodies in the world and how many of them are awake, as of the last step.
  std::size_t BodyCount() const;
  std::size_t AwakeCount() const;

  // The first body or collider the segment from `from` to `to` meets, as the world stood
  // after the last step; the bodies and colliders of `ignore` (the one who shoots) are
  // passed through. Nothing for a segment that meets nothing or is not finite.
  [[nodiscard]] std::optional<RayHit> RayCast(Vec3 from, Vec3 to, const SceneObject* ignore = nullptr) const;

  // Called by the components as they come and go; the world rebuilds what they
  // changed at the start of the next step.
  void Changed(RigidBody& body);
  void Changed(Collider& collider);
  // Called by a body asked for something at the next step (a force, a velocity, to
  // wake or to sleep): until one is, a step looks only at the bodies awake.
  void Asked() { asked_ = true; }

 private:
  struct Impl;
  Vec3 gravity_{0, -9.81f, 0};
  bool asked_ = false;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hm
