// The controller kit's AI head tracking: an enemy turns its head towards its main
// look target. Lives with the enemy's object.
#pragma once

#include <string>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/SceneObject.h"
#include "core/Text.h"
#include "core/Transform.h"

namespace hm {

class AIHeadTrack : public Component {
 public:
  Ref<Transform> mainLookTarget;  // empty: looks ahead

  void SetMainLookTarget(Transform* target) { mainLookTarget = Ref<Transform>(target); }
  // looks at "ID", its target's object; nothing while it looks ahead.
  std::string Describe() const override {
    const Transform* t = mainLookTarget.get();
    if (!t) return {};
    const SceneObject& o = t->Object();
    return "looks at " + QuoteText(o.id.empty() ? o.name : o.id);
  }
};

BOOST_DESCRIBE_STRUCT(AIHeadTrack, (), (mainLookTarget, SetMainLookTarget))
HM_COMPONENT(AIHeadTrack);

}  // namespace hm
