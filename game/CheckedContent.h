// What the content check has learnt from scenes checked earlier, for checks that span
// scenes (the level's characters follow the shop's list). Lives with the engine that
// runs the check; scenes are checked in build order, so the menu comes first.
#pragma once

#include <cstddef>
#include <optional>

#include "ClassLevel.h"

namespace hollowmere {

struct CheckedContent {
  std::optional<std::size_t> shopCharacters;  // the length of the shop's `characters`
};

inline CheckedContent& Checked(hm::Engine& engine) { return ClassLevel<CheckedContent>(engine); }

}  // namespace hollowmere
