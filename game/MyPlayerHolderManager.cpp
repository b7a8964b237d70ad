#include "MyPlayerHolderManager.h"

#include "Faults.h"

namespace hollowmere {

void MyPlayerHolderManager::ShowHideReference(bool value) {
  SetShown(plateHolder_Reference, value, *this, "plateHolder_Reference");
}

void MyPlayerHolderManager::ShowHideChaireReference(bool value) {
  SetShown(Chair1Holder_Reference, value, *this, "Chair1Holder_Reference");
}

void MyPlayerHolderManager::CheckAuthoring(std::vector<std::string>& faults) const {
  if (!plateHolder_Reference) faults.push_back("plateHolder_Reference is not set");
  if (!Chair1Holder_Reference) faults.push_back("Chair1Holder_Reference is not set");
}

}  // namespace hollowmere
