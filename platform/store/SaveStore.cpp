/*
 * Opens the two file stores in two steps: OpenFileDb turns the folder and a fixed file name into a
 * backend, and the matching Make function is handed that backend and builds the store's interface
 * on it.
 */
#include "store/SaveStore.h"

#include "store/KeyValueDb.h"

namespace hm {

using namespace store_internal;

std::unique_ptr<SaveStore> OpenSaveStore(const std::filesystem::path& dataFolder, Log& log,
                                         const StoreOptions& options) {
  return MakeSaveStore(OpenFileDb(dataFolder, "save.db", kSaveLabel, log, options), kSaveLabel, log);
}

std::unique_ptr<PreferencesStore> OpenPreferencesStore(const std::filesystem::path& dataFolder, Log& log,
                                                       const StoreOptions& options) {
  return MakePreferencesStore(OpenFileDb(dataFolder, "preferences.db", kPreferencesLabel, log, options),
                              kPreferencesLabel, log);
}

}  // namespace hm
