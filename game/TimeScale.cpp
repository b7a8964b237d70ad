/*
 * Turns a whole-number count into the engine's time scale, stopping negative counts before the
 * engine sees them.
 */
#include "TimeScale.h"

#include <string>

#include "Faults.h"
#include "core/Engine.h"

namespace hollowmere {

void SetPauseScale(const hm::Component& who, std::int32_t index) {
  if (index < 0) {
    LogFault(who, "PauseGame(" + std::to_string(index) + ") is refused: a time scale is never below 0");
    return;
  }
  who.GetEngine().SetTimeScale(static_cast<float>(index));
}

}  // namespace hollowmere
