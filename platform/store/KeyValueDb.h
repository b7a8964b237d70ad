// The database-file backend behind the file stores. Internal to platform/store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/Log.h"
#include "core/Store.h"
#include "store/SaveStore.h"

namespace hm::store_internal {

// `label` starts every log line ("save store"). Always returns a usable backend: problems with the
// folder or the file are logged and end in a fresh file, a read-only copy or memory.
[[nodiscard]] std::unique_ptr<KeyValueDb> OpenFileDb(const std::filesystem::path& dataFolder,
                                       std::string_view fileName, std::string label, Log& log,
                                       const StoreOptions& options);

}  // namespace hm::store_internal
