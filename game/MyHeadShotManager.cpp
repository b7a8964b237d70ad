/*
 * Draws a random index into the effect list, remembers it in randomNumber and shows that effect;
 * an empty list is logged instead.
 */
#include "MyHeadShotManager.h"

#include <algorithm>

#include "Faults.h"
#include "core/Engine.h"

namespace hollowmere {

void MyHeadShotManager::ShowHeadshotEffect() {
  if (headshootEffects.empty()) {
    LogFault(*this, "headshootEffects is empty: no effect to show");
    return;
  }
  // The size is capped before it is narrowed to 32 bits.
  const auto count = static_cast<std::int32_t>(std::min<std::size_t>(headshootEffects.size(), INT32_MAX));
  randomNumber = GetEngine().GetRandom().Range(0, count);
  SetShown(headshootEffects[static_cast<std::size_t>(randomNumber)], true, *this, "a headshot effect");
}


}  // namespace hollowmere
