// Position and rotation of a scene object, relative to its parent. Part of its
// scene object and lives as long as it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Math.h"
#include "core/Ref.h"

namespace hm {

class SceneObject;

class Transform : public Tracked {
 public:
  explicit Transform(SceneObject& object) : object_(&object) {}

  SceneObject& Object() const { return *object_; }

  Vec3 LocalPosition() const { return localPosition_; }
  Quat LocalRotation() const { return localRotation_; }
  void SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    Stamp();
  }
  void SetLocalRotation(Quat r) {
    localRotation_ = r.Normalized();
    Stamp();
  }

  Vec3 Position() const;
  Quat Rotation() const;
  void SetPosition(Vec3 world);
  void SetRotation(Quat world);

  Transform* Parent() const;
  // Moves this object under `parent` (nullptr: to the root of its scene). With
  // keepWorldPose the object stays where it is in the world. A parent inside
  // this object's own subtree is refused, and so is a move of or under an object
  // whose destroy steps have run.
  [[nodiscard]] bool SetParent(Transform* parent, bool keepWorldPose = true);
  std::size_t ChildCount() const;
  Transform* Child(std::size_t index) const;

  // Every write of a local pose or a parent takes the next value of one counter, so that
  // whoever keeps a copy of world poses (the physics world) asks "written since stamp S?"
  // without composing a pose. The world pose changed only if this or a parent was written.
  static std::uint64_t LastStamp() { return lastStamp_; }
  bool WrittenSince(std::uint64_t stamp) const;

 private:
  void Stamp() { stamp_ = ++lastStamp_; }
  // The world pose of a child, composed again only once a transform anywhere was written
  // (or a parent changed) since it was last composed.
  void ComposeWorld() const;

  SceneObject* object_;
  Vec3 localPosition_;
  Quat localRotation_;
  std::uint64_t stamp_ = ++lastStamp_;
  mutable Vec3 worldPosition_;
  mutable Quat worldRotation_;
  mutable std::uint64_t composedAt_ = 0;  // the counter's value then; 0: never
  // One counter for every engine: it only ever grows, and a stamp is only compared
  // with stamps taken from it. The engine runs on one thread.
  static inline std::uint64_t lastStamp_ = 0;
};

}  // namespace hm
