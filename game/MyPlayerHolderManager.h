// A character's plate and chair holder objects, shown in its hands while one is
// carried. Lives with each playable character.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "core/SceneObject.h"

namespace hollowmere {

class MyPlayerHolderManager : public hm::Component {
 public:
  hm::Ref<hm::SceneObject> plateHolder_Reference;
  hm::Ref<hm::SceneObject> Chair1Holder_Reference;

  void ShowHideReference(bool value);
  void ShowHideChaireReference(bool value);

};

BOOST_DESCRIBE_STRUCT(MyPlayerHolderManager, (),
                      (plateHolder_Reference, Chair1Holder_Reference, ShowHideReference, ShowHideChaireReference))
HM_COMPONENT(MyPlayerHolderManager);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyPlayerHolderManager*) {
  using namespace hm::rules;
  return Declare(Set{&MyPlayerHolderManager::plateHolder_Reference},
                 Set{&MyPlayerHolderManager::Chair1Holder_Reference});
}

}  // namespace hollowmere
