// Copies of a player's progress, kept beside it in the data folder: `save NAME` copies both
// stores whole (saved values and preferences) into "saves/NAME/", `load NAME` gives the
// stores back exactly what a copy holds (keys it does not hold are taken away), `saves`
// lists them. A name is a plain word, so a copy never lands outside "saves/".
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Status.h"
#include "core/Store.h"
#include "core/EngineFwd.h"

namespace hollowmere {

// Ok when `name` can name a copy: 1 to 40 letters, digits, '-', '_' or '.', not starting
// with '.'; else why not.
hm::Status CheckCopyName(std::string_view name);

struct SavedCopy {
  bool replaced = false;  // a copy of that name was there and is replaced
  std::size_t values = 0, preferences = 0;
};
// Copies the engine's two stores, as they are at this moment, into the copy `name` of
// `dataFolder`. The copy is made whole under a temporary name first: a copy that cannot be
// made leaves the one it would replace as it was.
hm::Result<SavedCopy> SaveProgressCopy(hm::Engine& engine, const std::filesystem::path& dataFolder,
                                       const std::string& name);

// What a load changed, for a recording to replay it.
struct LoadedCopy {
  std::vector<hm::StoredValue> saveSet, prefSet;          // written (new or different)
  std::vector<std::string> saveRemoved, prefRemoved;      // taken away
};
// Makes the engine's stores hold exactly what the copy holds, both in one change: nothing
// is changed when the copy cannot be read whole or the stores cannot take it.
hm::Result<LoadedCopy> LoadProgressCopy(hm::Engine& engine, const std::filesystem::path& dataFolder,
                                        const std::string& name);

struct CopyEntry {
  std::string name;
  std::time_t when = 0;  // when it was made
};
// The copies of `dataFolder`, by name.
std::vector<CopyEntry> ListProgressCopies(const std::filesystem::path& dataFolder);

}  // namespace hollowmere
