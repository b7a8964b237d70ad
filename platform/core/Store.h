// The store interfaces the engine and the game use (saved progress, preferences),
// the typing rules every store shares, and the in-memory stores tests and tools use.
// File stores live in store/ and are opened by whoever assembles the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
  // Takes the key and its value away (nothing when it holds none); returns after the commit,
  // like a write, and fails like one.
  virtual void Remove(std::string_view key) = 0;
  virtual bool Has(std::string_view key) = 0;
  virtual std::vector<StoredValue> List() = 0;  // every stored value, sorted by key
  // Runs `change` as one transaction: no other writer of the store, another process included, can
  // change what it reads before what it writes is committed, and its writes are kept all or none.
  // A call made inside `change` joins the outer one. False (the reason logged) when its writes
  // could not all be kept; none of them is kept then.
  [[nodiscard]] virtual bool Transaction(const std::function<void()>& change) = 0;
};

// Preferences: ints only, same semantics.
class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;
  virtual std::int32_t ReadInt(std::string_view key, std::int32_t defaultValue) = 0;
  virtual void WriteInt(std::string_view key, std::int32_t value) = 0;
  virtual void Remove(std::string_view key) = 0;
  virtual bool Has(std::string_view key) = 0;
  virtual std::vector<StoredValue> List() = 0;
  // As SaveStore::Transaction.
  [[nodiscard]] virtual bool Transaction(const std::function<void()>& change) = 0;
};

// In-memory stores (same semantics including the wrong-type rule). The log must outlive the store.
std::unique_ptr<SaveStore> MakeMemorySaveStore(Log& log);
std::unique_ptr<PreferencesStore> MakeMemoryPreferencesStore(Log& log);

// Untyped key/value backends behind the stores; a store implementation supplies one and
// gets the shared typing rules from MakeSaveStore / MakePreferencesStore.
namespace store_internal {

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
  virtual void Remove(std::string_view key) = 0;
  virtual std::vector<StoredValue> List() = 0;  // sorted by key, bytewise
  // See SaveStore::Transaction. Nothing else shares a map in memory, so running it is enough.
  [[nodiscard]] virtual bool Transaction(const std::function<void()>& change) {
    change();
    return true;
  }
};

StoredValue ToStoredValue(std::string key, Cell cell);
const char* TypeName(StoreValueType type);

std::unique_ptr<KeyValueDb> MakeMemoryDb();

// `label` starts every log line of the store ("save store").
std::unique_ptr<SaveStore> MakeSaveStore(std::unique_ptr<KeyValueDb> db, std::string label, Log& log);
std::unique_ptr<PreferencesStore> MakePreferencesStore(std::unique_ptr<KeyValueDb> db, std::string label,
                                                       Log& log);

constexpr const char* kSaveLabel = "save store";
constexpr const char* kPreferencesLabel = "preferences store";

}  // namespace store_internal
}  // namespace hm
