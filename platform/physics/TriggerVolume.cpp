/*
 * Runs the wired enter event, but only while the component is active.
 */
#include "physics/TriggerVolume.h"

namespace hm {

bool TriggerVolume::Enter() {
  if (!IsActiveAndEnabled()) return false;
  onEnter.Invoke();
  return true;
}

}  // namespace hm
