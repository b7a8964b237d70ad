/*
 * Shows or hides the plate and chair holders separately; switching one leaves the other as it was.
 */
#include "MyPlayerHolderManager.h"

#include "Faults.h"

namespace hollowmere {

void MyPlayerHolderManager::ShowHideReference(bool value) {
  SET_SHOWN_FIELD(plateHolder_Reference, value);
}

void MyPlayerHolderManager::ShowHideChaireReference(bool value) {
  SET_SHOWN_FIELD(Chair1Holder_Reference, value);
}


}  // namespace hollowmere
