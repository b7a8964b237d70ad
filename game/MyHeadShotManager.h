// Shows one headshot effect chosen at random. Driven by scene events; lives with its
// scene object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/SceneObject.h"

namespace hollowmere {

class MyHeadShotManager : public hm::Component {
 public:
  std::vector<hm::Ref<hm::SceneObject>> headshootEffects;
  std::int32_t randomNumber = 0;  // index of the effect shown last

  void ShowHeadshotEffect();  // every effect equally likely; nothing hides it again

  void CheckAuthoring(std::vector<std::string>& faults) const;
};

BOOST_DESCRIBE_STRUCT(MyHeadShotManager, (), (headshootEffects, randomNumber, ShowHeadshotEffect))
HM_COMPONENT(MyHeadShotManager);

}  // namespace hollowmere
