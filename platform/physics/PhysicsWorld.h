// The engine's dynamics world: every active rigid body and collider of the loaded
// scenes, stepped once per fixed physics step after the components' physics steps.
// One per engine, made when the first body or collider comes to life; lives until
// the engine goes. Making the first world of a run opens the physics module, which holds
// the dynamics (physics/detail/Dynamics.h); a module that cannot be opened is an error in
// the engine's log, and its worlds hold nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "core/Math.h"

namespace hm {

class Engine;
class Collider;
class RigidBody;
class SceneObject;
class TriggerVolume;

namespace physics_detail {
class Dynamics;
struct ModuleEntry;
}  // namespace physics_detail

// Where a ray or a sweep first met a body or collider.
struct PhysicsHit {
  SceneObject* object = nullptr;  // the object whose body or collider it met
  Vec3 point;                     // world position of the contact
  Vec3 normal;                    // unit, pointing back towards where the query came from
  float fraction = 0;             // of the way from start to end: 0 at the start, 1 at the end
};

// A volume to test a body against: a box (full extents `size` along its rotated axes) or a
// sphere of `radius`, at a world pose.
struct VolumeShape {
  enum class Kind { Box, Sphere };
  Kind kind = Kind::Box;
  Vec3 position;
  Quat rotation;
  Vec3 size{1, 1, 1};
  float radius = 0.5f;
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

  // One step of `seconds`: code's poses and velocities go in, forces are applied,
  // contacts are solved, and the bodies' poses come back to their transforms.
  void Step(float seconds);

  // Queries of the world as the last step left it (with bodies and colliders that came or
  // went since then taken in first). `ignore`: an object whose own body or collider does not
  // count (the asker's). Nothing met, or a segment or size that is not finite: nullopt.
  // The first body or collider on the segment from `from` to `to`.
  std::optional<PhysicsHit> RayCast(Vec3 from, Vec3 to, const SceneObject* ignore = nullptr);
  // The first one a sphere of `radius` moved from `from` to `to` would touch.
  std::optional<PhysicsHit> SphereSweep(Vec3 from, Vec3 to, float radius, const SceneObject* ignore = nullptr);
  // The same for an upright capsule (`height` end to end, caps included) centred on the path.
  std::optional<PhysicsHit> CapsuleSweep(Vec3 from, Vec3 to, float radius, float height,
                                         const SceneObject* ignore = nullptr);
  // Whether the body or collider of `object` (none: false) overlaps `volume`.
  bool Overlaps(const SceneObject& object, const VolumeShape& volume);

  // Trigger volumes with a shape, tested after every step: a volume fires its entry when
  // the character's body comes into it (once per entry, again only after leaving), and a
  // volume not only for the character also when any other dynamic body does. Called by
  // the volumes as they come and go.
  void Watch(TriggerVolume& volume);
  void Unwatch(TriggerVolume& volume);
  // The body that trips every volume; the controller kit names it each step (nullptr: none).
  void SetCharacter(SceneObject* character);
  // Whether `object` was inside `volume` after the last step.
  bool Inside(const TriggerVolume& volume, const SceneObject& object) const;

  // Called right before (true) and right after (false) the dynamics engine's own step
  // inside every Step, for a benchmark that sets the rest of a frame against that step;
  // nothing in the world reads it. An empty function: none.
  void SetEngineStepWatch(std::function<void(bool before)> watch) { engineStepWatch_ = std::move(watch); }

  // Dynamic bodies in the world and how many of them are awake, as of the last step.
  std::size_t BodyCount() const;
  std::size_t AwakeCount() const;

  // Called by the components as they come and go; the world rebuilds what they
  // changed at the start of the next step.
  void Changed(RigidBody& body);
  void Changed(Collider& collider);
  // Called by a body asked for something at the next step (a force, a velocity, to
  // wake or to sleep): until one is, a step looks only at the bodies awake.
  void Asked() { asked_ = true; }

 private:
  friend struct physics_detail::ModuleEntry;
  struct Impl;  // the module's dynamics, which read and clear the fields below
  Vec3 gravity_{0, -9.81f, 0};
  bool asked_ = false;
  std::function<void(bool)> engineStepWatch_;
  std::unique_ptr<physics_detail::Dynamics> dynamics_;  // none when the module cannot be opened
};

}  // namespace hm
