#include "MyMainPlayerItemsHolder.h"

#include "Faults.h"

namespace hollowmere {

void MyMainPlayerItemsHolder::ShowHideItem(bool value, std::int32_t index) {
  if (hm::Ref<hm::SceneObject>* item = AT_FIELD(items, index)) SetShown(*item, value, *this, "an item");
}

void MyMainPlayerItemsHolder::CheckWiredCall(std::string_view operation, const std::vector<std::int32_t>& ints,
                                            std::vector<std::string>& faults) const {
  if (operation == "ShowHideItem" && !ints.empty() &&
      (ints[0] < 0 || static_cast<std::size_t>(ints[0]) >= items.size()))
    faults.push_back("item " + std::to_string(ints[0]) + " is beyond items (" + std::to_string(items.size()) + ")");
}

}  // namespace hollowmere
