#include "MyPlayerHolderManager.h"

#include "Faults.h"

namespace hollowmere {

void MyPlayerHolderManager::ShowHideReference(bool value) {
  SET_SHOWN_FIELD(plateHolder_Reference, value);
}

void MyPlayerHolderManager::ShowHideChaireReference(bool value) {
  SET_SHOWN_FIELD(Chair1Holder_Reference, value);
}

void MyPlayerHolderManager::CheckAuthoring(std::vector<std::string>& faults) const {
  if (!plateHolder_Reference) faults.push_back("plateHolder_Reference is not set");
  if (!Chair1Holder_Reference) faults.push_back("Chair1Holder_Reference is not set");
}

}  // namespace hollowmere
