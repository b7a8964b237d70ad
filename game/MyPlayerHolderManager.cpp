#include "MyPlayerHolderManager.h"

#include "Faults.h"

namespace hollowmere {

void MyPlayerHolderManager::ShowHideReference(bool value) {
  SetShown(plateHolder_Reference, value, *this, "plateHolder_Reference");
}

void MyPlayerHolderManager::ShowHideChaireReference(bool value) {
  SetShown(Chair1Holder_Reference, value, *this, "Chair1Holder_Reference");
}

}  // namespace hollowmere
