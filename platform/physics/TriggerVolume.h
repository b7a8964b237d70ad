// A trigger volume: the character coming into it runs its wiring. Its shape (a box or a
// sphere about the object's origin, turned with it) is what the physics world tests the
// character's body against after every step; a volume without one is reached only by
// code and the tests' `enter`. Lives with its object.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Event.h"
#include "core/Math.h"

namespace hm {

struct VolumeShape;

class TriggerVolume : public Component {
 public:
  Event onEnter;
  std::string shape = "none";  // "none", "box" or "sphere"
  Vec3 size{1, 1, 1};          // box: full extents along the object's axes
  float radius = 1;            // sphere
  bool characterOnly = true;   // false: any body that moves (enemies, props) trips it too

  [[nodiscard]] bool Enter();  // false (nothing runs) when the volume is not active

  // Its shape where its object is now; false for a volume without one.
  [[nodiscard]] bool ShapeNow(VolumeShape& out) const;
  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

BOOST_DESCRIBE_STRUCT(TriggerVolume, (), (onEnter, shape, size, radius, characterOnly, Enter))
HM_COMPONENT(TriggerVolume);

}  // namespace hm
