/*
 * Reads the saved volume afresh on each enable, so a level saved while the object was disabled
 * takes effect when it returns.
 */
#include "MySFXmanager.h"

#include "Faults.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {

void MySFXmanager::OnEnable() {
  if (hm::AudioSource* s = NEED_FIELD(sfx)) s->SetVolume(GetEngine().Save().ReadFloat(keys::AudioSFX, 0.5f));
}

void MySFXmanager::DebugLoff() { GetEngine().GetLog().Info("drawing"); }

void MySFXmanager::FinishDebugLoff() { GetEngine().GetLog().Info("Finsih"); }


}  // namespace hollowmere
