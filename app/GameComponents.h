// Registers the game's component types with the platform's registry.
#pragma once

#include "scene/Registry.h"

namespace hollowmere {

void RegisterGameComponents(hm::ComponentRegistry& registry);

// Platform and game types together: what a scene file of the shipped content may name.
hm::ComponentRegistry& AllComponents();

}  // namespace hollowmere
