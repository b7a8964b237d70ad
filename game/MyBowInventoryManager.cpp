#include "MyBowInventoryManager.h"

#include "Faults.h"

namespace hollowmere {

void MyBowInventoryManager::SetEnableObject(bool value) {
  if (resetValue || value == Object().IsActive()) return;
  SET_SHOWN_FIELD(AudioSourceObject, true);
  resetValue = true;
}

void MyBowInventoryManager::CheckAuthoring(std::vector<std::string>& faults) const {
  if (!AudioSourceObject) faults.push_back("AudioSourceObject is not set");
}

}  // namespace hollowmere
