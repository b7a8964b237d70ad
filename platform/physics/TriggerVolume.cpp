#include "physics/TriggerVolume.h"

#include "core/SceneObject.h"
#include "core/Text.h"
#include "physics/PhysicsWorld.h"

namespace hm {

bool TriggerVolume::Enter() {
  if (!IsActiveAndEnabled()) return false;
  onEnter.Invoke();
  return true;
}

bool TriggerVolume::ShapeNow(VolumeShape& out) const {
  if (shape == "box") out.kind = VolumeShape::Kind::Box;
  else if (shape == "sphere") out.kind = VolumeShape::Kind::Sphere;
  else return false;
  const Transform& t = GetTransform();
  out.position = t.Position();
  out.rotation = t.Rotation();
  out.size = size;
  out.radius = radius;
  return true;
}

void TriggerVolume::CheckAuthoring(std::vector<std::string>& faults) const {
  if (shape != "none" && shape != "box" && shape != "sphere")
    faults.push_back("shape must be none, box or sphere, got '" + shape + "'");
  if (shape == "box" && !(size.x > 0 && size.y > 0 && size.z > 0))
    faults.push_back("a box's size must be above 0 on every axis");
  if (shape == "sphere" && !(radius > 0)) faults.push_back("radius must be above 0, got " + FormatFloat(radius));
}

// Watched whatever its shape now: code may give it one after it came to life. The world
// passes over one without a shape.
void TriggerVolume::OnEnable() { PhysicsWorld::Of(GetEngine()).Watch(*this); }

// Who was inside is forgotten, so that coming back is an entry.
void TriggerVolume::OnDisable() { PhysicsWorld::Of(GetEngine()).Unwatch(*this); }

}  // namespace hm
