// The character the save store names ("CurrentPlayer"), looked up afresh in the
// character list of the level game manager on the caller's own object.
#pragma once

#include "core/Component.h"
#include "core/SceneObject.h"

namespace hollowmere {

// The character, or nullptr with a logged fault (no level game manager, an empty list
// or an empty entry). A saved index outside the list stands for character 0, silently:
// the level game manager on the same object reports it once, when the level loads.
hm::SceneObject* SavedCharacter(const hm::Component& who);

}  // namespace hollowmere
