// Shows one headshot effect chosen at random. Driven by scene events; lives with its
// scene object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "core/SceneObject.h"

namespace hollowmere {

class MyHeadShotManager : public hm::Component {
 public:
  std::vector<hm::Ref<hm::SceneObject>> headshootEffects;
  std::int32_t randomNumber = 0;  // index of the effect shown last

  void ShowHeadshotEffect();  // every effect equally likely; nothing hides it again

};

BOOST_DESCRIBE_STRUCT(MyHeadShotManager, (), (headshootEffects, randomNumber, ShowHeadshotEffect))
HM_COMPONENT(MyHeadShotManager);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyHeadShotManager*) {
  using namespace hm::rules;
  return Declare(NotEmpty{&MyHeadShotManager::headshootEffects});
}

}  // namespace hollowmere
