/*
 * Shows or hides one item by index; an index outside items changes nothing.
 */
#include "MyMainPlayerItemsHolder.h"

#include "Faults.h"

namespace hollowmere {

void MyMainPlayerItemsHolder::ShowHideItem(bool value, std::int32_t index) {
  if (hm::Ref<hm::SceneObject>* item = AT_FIELD(items, index)) SetShown(*item, value, *this, "an item");
}


}  // namespace hollowmere
