// Snaps its object to a reference pose, or re-parents it keeping its place in the
// world. Driven by scene events; lives with the object it moves.
#pragma once

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/SceneObject.h"
#include "core/Transform.h"

namespace hollowmere {

class MySetToPosition : public hm::Component {
 public:
  void SetToPosition(hm::Transform* initPos);  // world position, then rotation, of initPos
  void SetAsChildOff(hm::SceneObject* objectT);  // a child of objectT, staying where it is
};

BOOST_DESCRIBE_STRUCT(MySetToPosition, (), (SetToPosition, SetAsChildOff))
HM_COMPONENT(MySetToPosition);

}  // namespace hollowmere
