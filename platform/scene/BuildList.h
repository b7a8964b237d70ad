// The build list file (content/build.json): the scene files of the content in
// build-index order, and the engine's build list made from it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/EngineFwd.h"
#include "scene/Registry.h"
#include "scene/SceneError.h"

namespace hm {

struct ContentEntry {
  std::string name;
  std::filesystem::path file;  // contentFolder / the entry's file; empty when the entry is faulty
  int line = 0;                // of the entry in build.json
};

// The entries of the build list, in build-index order. A faulty
// entry is kept (empty file) so that the indices of the others do not shift.
std::vector<ContentEntry> ReadBuildList(const std::filesystem::path& contentFolder, std::vector<SceneError>& errors);

// The engine's build list for a content folder: each entry reads, validates and
// builds its scene file when the scene is loaded.
std::vector<SceneEntry> MakeBuildList(const std::filesystem::path& contentFolder, const ComponentRegistry& registry,
                                      std::vector<SceneError>& errors);

}  // namespace hm
