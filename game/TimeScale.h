// The time scale the pause controls of the menu and the level set: 0 pauses, 1
// resumes, any other count of at least 0 speeds time up.
#pragma once

#include <cstdint>

#include "core/Component.h"

namespace hollowmere {

// Sets the engine's time scale to `index`. A negative index is refused with a logged
// fault naming `who`, and the time scale stays as it was: time never runs backwards.
void SetPauseScale(const hm::Component& who, std::int32_t index);

}  // namespace hollowmere
