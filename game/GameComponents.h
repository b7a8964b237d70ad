// Registers the game's component types with a registry, under the names scene files use.
// A new game component is added in GameComponents.cpp.
#pragma once

#include "scene/Registry.h"

namespace hollowmere {

void RegisterGameComponents(hm::ComponentRegistry& registry);

}  // namespace hollowmere
