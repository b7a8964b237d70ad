// Shows a sound object once, when told a state other than its own object's: a
// one-shot, re-armed by ResetValue. Driven by scene events; lives with the object
// whose activity it compares.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "core/SceneObject.h"

namespace hollowmere {

class MyBowInventoryManager : public hm::Component {
 public:
  hm::Ref<hm::SceneObject> AudioSourceObject;  // only ever shown here
  bool resetValue = false;                     // true once shown, until ResetValue

  void SetEnableObject(bool value);
  void ResetValue() { resetValue = false; }

};

BOOST_DESCRIBE_STRUCT(MyBowInventoryManager, (), (AudioSourceObject, resetValue, SetEnableObject, ResetValue))
HM_COMPONENT(MyBowInventoryManager);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyBowInventoryManager*) {
  using namespace hm::rules;
  return Declare(Set{&MyBowInventoryManager::AudioSourceObject});
}

}  // namespace hollowmere
