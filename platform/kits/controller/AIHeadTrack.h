// The controller kit's AI head tracking: an enemy turns its head towards its main
// look target. Lives with the enemy's object.
#pragma once

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Transform.h"

namespace hm {

class AIHeadTrack : public Component {
 public:
  Ref<Transform> mainLookTarget;  // empty: looks ahead

  void SetMainLookTarget(Transform* target) { mainLookTarget = Ref<Transform>(target); }
};

BOOST_DESCRIBE_STRUCT(AIHeadTrack, (), (mainLookTarget, SetMainLookTarget))

}  // namespace hm
