// Registers the game's component types with a registry, under the names scene files use.
// Each type registers itself in its own source file; GameComponents.cpp lists them.
#pragma once

namespace hm {
class ComponentRegistry;
}

namespace hollowmere {

void RegisterGameComponents(hm::ComponentRegistry& registry);

}  // namespace hollowmere
