// Everyone who can be hit: the health controllers of the loaded scenes while their
// objects are active, in the order they came in, with the body each is hit on. One per
// engine; the controller kit's weapons and enemies look here for what they reach, and
// the views (picture, web page) for what to draw.
#pragma once

#include <string>
#include <vector>

#include "core/Math.h"
#include "core/Ref.h"
#include "physics/RigidBody.h"

namespace hm {

class Engine;
class HealthController;
class SceneObject;

// The upright capsule a fighter is hit on, in the world: the segment from `low` to
// `high`, widened by `radius`. Taken from the capsule collider on its object, or a
// person-sized one standing on its origin when it has none.
struct HitCapsule {
  Vec3 low, high;
  float radius = 0.4f;
  Vec3 Centre() const { return (low + high) * 0.5f; }
};

// One fighter as a view draws it: where it stands and faces, what it is doing and its
// health, for the picture and the web page's health bars.
struct FighterView {
  const SceneObject* object = nullptr;
  Vec3 position;
  float heading = 0;   // degrees, as Heading
  std::string doing;   // an enemy's behaviour ("chasing", "winding up", ...); empty for others
  float health = 0, maxHealth = 0;
  bool down = false;
};

class FightRoster {
 public:
  static FightRoster& Of(Engine& engine);

  void Enlist(HealthController& fighter);
  void Leave(HealthController& fighter);
  const std::vector<HealthController*>& Fighters() const { return fighters_; }

  // The controller of `object` or of the nearest parent that has one, if it is enlisted.
  HealthController* FighterOf(const SceneObject* object) const;

  // Every fighter enlisted, in roster order.
  std::vector<FighterView> View() const;

  // Its capsule collider is looked up once while it is enlisted, and again only when
  // that collider is disabled or gone.
  HitCapsule CapsuleOf(const HealthController& fighter);
  // Where a fighter faces on the ground, in degrees about the up axis: 0 along +z, 90 along +x.
  static float Heading(const SceneObject& object);
  // A unit vector along the ground towards `heading` degrees.
  static Vec3 Along(float heading);

 private:
  struct Shape {
    Ref<Collider> capsule;
    bool looked = false;
  };
  static const Collider* FindCapsule(const HealthController& fighter);
  std::vector<HealthController*> fighters_;
  std::vector<Shape> shapes_;  // beside fighters_, same index
};

// The closest points of two segments: how far apart they are and, along the first
// (0 at a, 1 at b), where the closest point lies.
struct SegmentGap {
  float distance;
  float along;
};
SegmentGap Gap(Vec3 a, Vec3 b, Vec3 c, Vec3 d);

}  // namespace hm
