// Registers the game's component types with a registry, under the names scene files use:
// every type a game header marks with HM_COMPONENT. The build makes its definition from
// the headers (app/notes/header_notes.cpp), one registration source per header.
#pragma once

namespace hm {
class ComponentRegistry;
}

namespace hollowmere {

void RegisterGameComponents(hm::ComponentRegistry& registry);

}  // namespace hollowmere
