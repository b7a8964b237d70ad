/*
 * Keeps typed 32-bit values under string keys, over whichever KeyValueDb it is given. A call on a
 * save or preferences store goes to its TypedStore, which tags writes with a type and checks that
 * type on reads, then to the backend, which handles plain cells of type and bits. The outer stores
 * turn bits into ints or floats and supply the caller's default when a read yields nothing.
 */
#include "core/Store.h"

#include <bit>
#include <functional>
#include <map>
#include <utility>

namespace hm {
namespace store_internal {

// Fills just the field that matches the cell's type: an Int cell with bits 7 gives intValue 7, a
// Float cell with bits 0x3F800000 gives floatValue 1.0.
StoredValue ToStoredValue(std::string key, Cell cell) {
  StoredValue v{std::move(key), cell.type};
  if (cell.type == StoreValueType::Int)
    v.intValue = cell.bits;
  else
    v.floatValue = std::bit_cast<float>(cell.bits);
  return v;
}

const char* TypeName(StoreValueType type) {
  return type == StoreValueType::Int ? "int" : "float";
}

namespace {

class MemoryDb final : public KeyValueDb {
 public:
  std::optional<Cell> Get(std::string_view key) override {
    // The map's transparent std::less<> lets a string_view be looked up without building a
    // std::string.
    const auto it = cells_.find(key);
    if (it == cells_.end()) return std::nullopt;
    return it->second;
  }
  // Replaces the whole cell, type included, so a key last written as an int becomes a float after
  // a float write.
  void Put(std::string_view key, Cell cell) override {
    const auto it = cells_.find(key);
    if (it == cells_.end())
      cells_.emplace(std::string(key), cell);
    else
      it->second = cell;
  }
  void Remove(std::string_view key) override {
    // Erases by iterator, since the key is a string_view; an absent key is left as a no-op.
    if (const auto it = cells_.find(key); it != cells_.end()) cells_.erase(it);
  }
  // Entries come out in bytewise key order, so "B" (66) precedes "a" (97).
  std::vector<StoredValue> List() override {
    std::vector<StoredValue> out;
    out.reserve(cells_.size());
    for (const auto& [key, cell] : cells_) out.push_back(ToStoredValue(key, cell));
    return out;
  }

 private:
  // std::string's ordering is bytewise, the same as the file's BINARY collation.
  std::map<std::string, Cell, std::less<>> cells_;
};

// The typing rules shared by both stores, whatever the backend.
class TypedStore {
 public:
  // Owns the backend but only refers to the log, which must outlive the store.
  TypedStore(std::unique_ptr<KeyValueDb> db, std::string label, Log& log)
      : db_(std::move(db)), label_(std::move(label)), log_(log) {}

  // Empty for both an absent key and a type mismatch, but only the mismatch is logged. The stored
  // cell is left untouched.
  std::optional<std::int32_t> Read(std::string_view key, StoreValueType wanted) {
    const std::optional<Cell> cell = db_->Get(key);
    if (!cell) return std::nullopt;
    if (cell->type != wanted) {
      // Reinterpreting the bits would hand the game a plausible-looking wrong number.
      log_.Error(label_ + ": key \"" + std::string(key) + "\" is stored as " +
                 TypeName(cell->type) + " but was read as " +
                 TypeName(wanted) + "; using the default");
      return std::nullopt;
    }
    return cell->bits;
  }

  // Does not look at the type already stored under the key; only reads enforce types.
  void Write(std::string_view key, StoreValueType type, std::int32_t bits) {
    db_->Put(key, Cell{type, bits});
  }
  void Remove(std::string_view key) { db_->Remove(key); }
  // Ignores the type: a key held as an int is present here, yet reading it as a float gives the
  // default.
  bool Has(std::string_view key) { return db_->Get(key).has_value(); }
  std::vector<StoredValue> List() { return db_->List(); }
  bool Transaction(const std::function<void()>& change) { return db_->Transaction(change); }

 private:
  std::unique_ptr<KeyValueDb> db_;
  std::string label_;
  Log& log_;
};

class SaveStoreImpl final : public SaveStore {
 public:
  explicit SaveStoreImpl(TypedStore store) : store_(std::move(store)) {}

  std::int32_t ReadInt(std::string_view key, std::int32_t defaultValue) override {
    return store_.Read(key, StoreValueType::Int).value_or(defaultValue);
  }
  float ReadFloat(std::string_view key, float defaultValue) override {
    const auto bits = store_.Read(key, StoreValueType::Float);
    // Tests whether bits were found, not their value, so a stored 0.0 is returned rather than the
    // default.
    return bits ? std::bit_cast<float>(*bits) : defaultValue;
  }
  void WriteInt(std::string_view key, std::int32_t value) override {
    store_.Write(key, StoreValueType::Int, value);
  }
  void WriteFloat(std::string_view key, float value) override {
    // Stores the float's exact bit pattern, not a rounded integer, so ReadFloat gets back the same
    // value.
    store_.Write(key, StoreValueType::Float, std::bit_cast<std::int32_t>(value));
  }
  void Remove(std::string_view key) override { store_.Remove(key); }
  bool Has(std::string_view key) override { return store_.Has(key); }
  std::vector<StoredValue> List() override { return store_.List(); }
  bool Transaction(const std::function<void()>& change) override { return store_.Transaction(change); }

 private:
  TypedStore store_;
};

// Offers int access only. A float cell already in the backend still shows in Has and List, but
// ReadInt logs it and returns the default.
class PreferencesStoreImpl final : public PreferencesStore {
 public:
  explicit PreferencesStoreImpl(TypedStore store) : store_(std::move(store)) {}

  std::int32_t ReadInt(std::string_view key, std::int32_t defaultValue) override {
    return store_.Read(key, StoreValueType::Int).value_or(defaultValue);
  }
  void WriteInt(std::string_view key, std::int32_t value) override {
    store_.Write(key, StoreValueType::Int, value);
  }
  void Remove(std::string_view key) override { store_.Remove(key); }
  bool Has(std::string_view key) override { return store_.Has(key); }
  std::vector<StoredValue> List() override { return store_.List(); }
  bool Transaction(const std::function<void()>& change) override { return store_.Transaction(change); }

 private:
  TypedStore store_;
};

}  // namespace

std::unique_ptr<KeyValueDb> MakeMemoryDb() { return std::make_unique<MemoryDb>(); }

std::unique_ptr<SaveStore> MakeSaveStore(std::unique_ptr<KeyValueDb> db, std::string label, Log& log) {
  return std::make_unique<SaveStoreImpl>(TypedStore(std::move(db), std::move(label), log));
}

std::unique_ptr<PreferencesStore> MakePreferencesStore(std::unique_ptr<KeyValueDb> db, std::string label,
                                                       Log& log) {
  return std::make_unique<PreferencesStoreImpl>(TypedStore(std::move(db), std::move(label), log));
}

}  // namespace store_internal

// Each call starts with a fresh, empty backend owned by the returned store, so its values go when
// that store does.
std::unique_ptr<SaveStore> MakeMemorySaveStore(Log& log) {
  return store_internal::MakeSaveStore(store_internal::MakeMemoryDb(), store_internal::kSaveLabel, log);
}

std::unique_ptr<PreferencesStore> MakeMemoryPreferencesStore(Log& log) {
  return store_internal::MakePreferencesStore(store_internal::MakeMemoryDb(),
                                              store_internal::kPreferencesLabel, log);
}

}  // namespace hm
