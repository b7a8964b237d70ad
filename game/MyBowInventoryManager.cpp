/*
 * Latches on the first state that differs from the object's activity, ignoring later calls.
 */
#include "MyBowInventoryManager.h"

#include "Faults.h"

namespace hollowmere {

void MyBowInventoryManager::SetEnableObject(bool value) {
  if (resetValue || value == Object().IsActive()) return;
  SET_SHOWN_FIELD(AudioSourceObject, true);
  resetValue = true;
}


}  // namespace hollowmere
