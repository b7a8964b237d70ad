#include "store/SaveStore.h"

#include <bit>
#include <optional>
#include <string>
#include <utility>

#include "store/KeyValueDb.h"

namespace hm {
namespace {

using store_internal::Cell;
using store_internal::KeyValueDb;

// The typing rules shared by both stores, whatever the backend.
class TypedStore {
 public:
  TypedStore(std::unique_ptr<KeyValueDb> db, std::string label, Log& log)
      : db_(std::move(db)), label_(std::move(label)), log_(log) {}

  std::optional<std::int32_t> Read(std::string_view key, StoreValueType wanted) {
    const std::optional<Cell> cell = db_->Get(key);
    if (!cell) return std::nullopt;
    if (cell->type != wanted) {
      // Reinterpreting the bits would hand the game a plausible-looking wrong number.
      log_.Error(label_ + ": key \"" + std::string(key) + "\" is stored as " +
                 store_internal::TypeName(cell->type) + " but was read as " +
                 store_internal::TypeName(wanted) + "; using the default");
      return std::nullopt;
    }
    return cell->bits;
  }

  void Write(std::string_view key, StoreValueType type, std::int32_t bits) {
    db_->Put(key, Cell{type, bits});
  }
  bool Has(std::string_view key) { return db_->Get(key).has_value(); }
  std::vector<StoredValue> List() { return db_->List(); }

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
    return bits ? std::bit_cast<float>(*bits) : defaultValue;
  }
  void WriteInt(std::string_view key, std::int32_t value) override {
    store_.Write(key, StoreValueType::Int, value);
  }
  void WriteFloat(std::string_view key, float value) override {
    store_.Write(key, StoreValueType::Float, std::bit_cast<std::int32_t>(value));
  }
  bool Has(std::string_view key) override { return store_.Has(key); }
  std::vector<StoredValue> List() override { return store_.List(); }

 private:
  TypedStore store_;
};

class PreferencesStoreImpl final : public PreferencesStore {
 public:
  explicit PreferencesStoreImpl(TypedStore store) : store_(std::move(store)) {}

  std::int32_t ReadInt(std::string_view key, std::int32_t defaultValue) override {
    return store_.Read(key, StoreValueType::Int).value_or(defaultValue);
  }
  void WriteInt(std::string_view key, std::int32_t value) override {
    store_.Write(key, StoreValueType::Int, value);
  }
  bool Has(std::string_view key) override { return store_.Has(key); }
  std::vector<StoredValue> List() override { return store_.List(); }

 private:
  TypedStore store_;
};

constexpr const char* kSaveLabel = "save store";
constexpr const char* kPreferencesLabel = "preferences store";

}  // namespace

std::unique_ptr<SaveStore> OpenSaveStore(const std::filesystem::path& dataFolder, Log& log) {
  return std::make_unique<SaveStoreImpl>(TypedStore(
      store_internal::OpenFileDb(dataFolder, "save.db", kSaveLabel, log), kSaveLabel, log));
}

std::unique_ptr<PreferencesStore> OpenPreferencesStore(const std::filesystem::path& dataFolder,
                                                       Log& log) {
  return std::make_unique<PreferencesStoreImpl>(
      TypedStore(store_internal::OpenFileDb(dataFolder, "preferences.db", kPreferencesLabel, log),
                 kPreferencesLabel, log));
}

std::unique_ptr<SaveStore> MakeMemorySaveStore(Log& log) {
  return std::make_unique<SaveStoreImpl>(
      TypedStore(store_internal::MakeMemoryDb(), kSaveLabel, log));
}

std::unique_ptr<PreferencesStore> MakeMemoryPreferencesStore(Log& log) {
  return std::make_unique<PreferencesStoreImpl>(
      TypedStore(store_internal::MakeMemoryDb(), kPreferencesLabel, log));
}

}  // namespace hm
