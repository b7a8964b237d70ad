// Platform and game types together: what a scene file of the shipped content may name.
// Built on first use, lives as long as the process.
#pragma once

#include "scene/Registry.h"

namespace hollowmere {

hm::ComponentRegistry& AllComponents();

}  // namespace hollowmere
