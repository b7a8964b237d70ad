// The dynamics behind a physics world: bodies, contacts and queries on the dynamics
// library. They live in a module of their own (hollowmere-physics.so, built into lib/ of the
// build folder) that the program opens when it makes its first world, so that the library
// and the ones it links are loaded only by a run that has bodies or colliders.
#pragma once

#include <cstddef>
#include <optional>

#include "core/Math.h"
#include "physics/PhysicsWorld.h"

namespace hm::physics_detail {

// What a world asks of its dynamics; each call is the world's own of the same name.
class Dynamics {
 public:
  virtual ~Dynamics() = default;
  virtual void Step(float seconds) = 0;
  virtual std::optional<PhysicsHit> RayCast(Vec3 from, Vec3 to, const SceneObject* ignore) = 0;
  virtual std::optional<PhysicsHit> SphereSweep(Vec3 from, Vec3 to, float radius, const SceneObject* ignore) = 0;
  virtual std::optional<PhysicsHit> CapsuleSweep(Vec3 from, Vec3 to, float radius, float height,
                                                 const SceneObject* ignore) = 0;
  virtual bool Overlaps(const SceneObject& object, const VolumeShape& volume) = 0;
  virtual void Watch(TriggerVolume& volume) = 0;
  virtual void Unwatch(TriggerVolume& volume) = 0;
  virtual void SetCharacter(SceneObject* character) = 0;
  virtual bool Inside(const TriggerVolume& volume, const SceneObject& object) const = 0;
  virtual std::size_t BodyCount() const = 0;
  virtual std::size_t AwakeCount() const = 0;
  virtual void Changed(RigidBody& body) = 0;
  virtual void Changed(Collider& collider) = 0;
};

// The module's file name, and the one function the program looks up in it, which makes the
// dynamics of `world` (a `MakeDynamics`).
inline constexpr const char* kModuleFile = "hollowmere-physics.so";
inline constexpr const char* kMakeDynamics = "hm_physics_make_dynamics";
using MakeDynamics = Dynamics* (*)(PhysicsWorld& world, Engine& engine);

// Inside the module: makes the dynamics, which reach the world's own state.
struct ModuleEntry {
  static Dynamics* Make(PhysicsWorld& world, Engine& engine);
};

}  // namespace hm::physics_detail
