#include "MyBowInventoryManager.h"

#include "Faults.h"

namespace hollowmere {

void MyBowInventoryManager::SetEnableObject(bool value) {
  if (resetValue || value == Object().IsActive()) return;
  SetShown(AudioSourceObject, true, *this, "AudioSourceObject");
  resetValue = true;
}

}  // namespace hollowmere
