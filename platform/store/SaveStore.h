// The two persistent stores: saved progress and preferences.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Log.h"

namespace hm {

enum class StoreValueType { Int, Float };

struct StoredValue {
  std::string key;
  StoreValueType type;
  std::int32_t intValue = 0;
  float floatValue = 0;
};

// Saved progress: 32-bit ints and 32-bit floats under exact, case-sensitive keys.
class SaveStore {
 public:
  virtual ~SaveStore() = default;
  // An absent key yields the default and writes nothing. A key stored with the other type reads as
  // absent (default), and an error line is logged.
  virtual std::int32_t ReadInt(std::string_view key, std::int32_t defaultValue) = 0;
  virtual float ReadFloat(std::string_view key, float defaultValue) = 0;
  // Returns only after the write has committed (durable).
  virtual void WriteInt(std::string_view key, std::int32_t value) = 0;
  virtual void WriteFloat(std::string_view key, float value) = 0;
  virtual bool Has(std::string_view key) = 0;
  virtual std::vector<StoredValue> List() = 0;  // every stored value, sorted by key
};

// Preferences: ints only, same semantics.
class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;
  virtual std::int32_t ReadInt(std::string_view key, std::int32_t defaultValue) = 0;
  virtual void WriteInt(std::string_view key, std::int32_t value) = 0;
  virtual bool Has(std::string_view key) = 0;
  virtual std::vector<StoredValue> List() = 0;
};

// File stores in the data folder: "save.db" and "preferences.db". The folder is created if missing.
// Never fail: a damaged file is moved aside, an unusable folder falls back to memory (both logged).
// The log must outlive the store.
std::unique_ptr<SaveStore> OpenSaveStore(const std::filesystem::path& dataFolder, Log& log);
std::unique_ptr<PreferencesStore> OpenPreferencesStore(const std::filesystem::path& dataFolder, Log& log);

// In-memory stores for tests (same semantics including the wrong-type rule).
std::unique_ptr<SaveStore> MakeMemorySaveStore(Log& log);
std::unique_ptr<PreferencesStore> MakeMemoryPreferencesStore(Log& log);

}  // namespace hm
