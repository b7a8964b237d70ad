// The file stores: saved progress and preferences as database files in the data folder.
// Opened by whoever assembles the engine; the interfaces are core's.
#pragma once

#include <filesystem>
#include <memory>

#include "core/Log.h"
#include "core/Store.h"

namespace hm {

// File stores in the data folder: "save.db" and "preferences.db". The folder is created if missing.
// Never fail: a damaged file is moved aside, an unusable folder falls back to memory (both logged).
// The log must outlive the store.
std::unique_ptr<SaveStore> OpenSaveStore(const std::filesystem::path& dataFolder, Log& log);
std::unique_ptr<PreferencesStore> OpenPreferencesStore(const std::filesystem::path& dataFolder, Log& log);

}  // namespace hm
