// Untyped key/value backends behind the stores: a map in memory, or a database file.
// Internal to platform/store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Log.h"
#include "store/SaveStore.h"

namespace hm::store_internal {

// A float travels as its bit pattern so that every value, NaN payloads included, comes back exact.
struct Cell {
  StoreValueType type;
  std::int32_t bits;
};

class KeyValueDb {
 public:
  virtual ~KeyValueDb() = default;
  virtual std::optional<Cell> Get(std::string_view key) = 0;
  virtual void Put(std::string_view key, Cell cell) = 0;
  virtual std::vector<StoredValue> List() = 0;  // sorted by key, bytewise
};

StoredValue ToStoredValue(std::string key, Cell cell);
const char* TypeName(StoreValueType type);

std::unique_ptr<KeyValueDb> MakeMemoryDb();

// `label` starts every log line ("save store"). Always returns a usable backend: problems with the
// folder or the file are logged and end in a fresh file or in memory.
std::unique_ptr<KeyValueDb> OpenFileDb(const std::filesystem::path& dataFolder,
                                       std::string_view fileName, std::string label, Log& log);

}  // namespace hm::store_internal
