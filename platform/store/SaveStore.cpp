#include "store/SaveStore.h"

#include "store/KeyValueDb.h"

namespace hm {

using namespace store_internal;

std::unique_ptr<SaveStore> OpenSaveStore(const std::filesystem::path& dataFolder, Log& log) {
  return MakeSaveStore(OpenFileDb(dataFolder, "save.db", kSaveLabel, log), kSaveLabel, log);
}

std::unique_ptr<PreferencesStore> OpenPreferencesStore(const std::filesystem::path& dataFolder,
                                                       Log& log) {
  return MakePreferencesStore(OpenFileDb(dataFolder, "preferences.db", kPreferencesLabel, log),
                              kPreferencesLabel, log);
}

}  // namespace hm
