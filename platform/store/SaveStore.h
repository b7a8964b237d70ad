// The file stores: saved progress and preferences as database files in the data folder.
// Opened by whoever assembles the engine; the interfaces are core's.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "core/Log.h"
#include "core/Store.h"

namespace hm {

struct StoreOptions {
  // False for a folder thrown away after the session: commits do not wait for the disk.
  bool durable = true;
  // Only look: no folder or file is created, moved or written, and damage is reported where it is.
  bool lookOnly = false;
  // Lines saying which file a store uses. They are not the game's log.
  std::function<void(std::string_view)> trace;
};

// File stores in the data folder: "save.db" and "preferences.db". The folder is created if missing.
// Never fail: a damaged or foreign file is moved aside, a file that cannot be written is read as it
// is (each write fails), an unusable folder falls back to memory (all logged). The log must
// outlive the store.
std::unique_ptr<SaveStore> OpenSaveStore(const std::filesystem::path& dataFolder, Log& log,
                                         const StoreOptions& options = {});
std::unique_ptr<PreferencesStore> OpenPreferencesStore(const std::filesystem::path& dataFolder, Log& log,
                                                       const StoreOptions& options = {});

}  // namespace hm
