// The content check: everything wrong with a content folder, without playing it.
#pragma once

#include <filesystem>
#include <vector>

#include "scene/Registry.h"
#include "scene/SceneError.h"

namespace hm {

// Every fault of the content: load errors of every scene, then each component's own
// authoring checks (built detached, never run). Empty when the content is clean.
[[nodiscard]] std::vector<SceneError> CheckContent(const std::filesystem::path& contentFolder, const ComponentRegistry& registry);

}  // namespace hm
