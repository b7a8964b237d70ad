// The items a character can show in its hands, by index. Lives with each playable
// character; the level game manager shows and hides them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "core/SceneObject.h"

namespace hollowmere {

class MyMainPlayerItemsHolder : public hm::Component {
 public:
  std::vector<hm::Ref<hm::SceneObject>> items;
  std::vector<std::string> ItemsIndex;  // a name per item, for the scene's author only

  void ShowHideItem(bool value, std::int32_t index);

};

BOOST_DESCRIBE_STRUCT(MyMainPlayerItemsHolder, (), (items, ItemsIndex, ShowHideItem))
HM_COMPONENT(MyMainPlayerItemsHolder);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyMainPlayerItemsHolder*) {
  using namespace hm::rules;
  return Declare(IndexInto{&MyMainPlayerItemsHolder::ShowHideItem, 1, &MyMainPlayerItemsHolder::items,
                           "item {} is beyond items ({})"});
}

}  // namespace hollowmere
