#include "MyConsumableManager.h"

#include <algorithm>
#include <climits>
#include <string>

#include "Faults.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {

void MyConsumableManager::OnCreate() {
  auto& save = GetEngine().Save();
  remaining_lifes = save.ReadInt(keys::Lifes, 3);
  Show(life_Counts, remaining_lifes);
  remaining_Coins = save.ReadInt(keys::Coins, 0);
  Show(coins_Counts, remaining_Coins);
}

void MyConsumableManager::AddLifes(std::int32_t amount) {
  remaining_lifes = Change(keys::Lifes, 3, amount);
  Show(life_Counts, remaining_lifes);
}

void MyConsumableManager::AddCoins(std::int32_t amount) { ChangeCoins(amount); }

void MyConsumableManager::TakeCoins(std::int32_t price) { ChangeCoins(-static_cast<std::int64_t>(price)); }

void MyConsumableManager::ChangeCoins(std::int64_t amount) {
  remaining_Coins = Change(keys::Coins, 0, amount);
  Show(coins_Counts, remaining_Coins);
}

std::int32_t MyConsumableManager::Change(std::string_view key, std::int32_t defaultValue, std::int64_t amount) {
  auto& save = GetEngine().Save();
  std::int32_t balance = 0;
  // One transaction: another game on the same data folder cannot slip its own change of the
  // balance in between the read and the write, and have it overwritten.
  const bool kept = save.Transaction([&] {
    balance = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(save.ReadInt(key, defaultValue) + amount, INT32_MIN, INT32_MAX));
    save.WriteInt(key, balance);
  });
  // A label never shows a value that is not stored.
  return kept ? balance : save.ReadInt(key, defaultValue);
}

void MyConsumableManager::Show(std::vector<hm::Ref<hm::TextLabel>>& labels, std::int32_t value) {
  const std::string text = "x" + std::to_string(value);
  for (auto& label : labels)
    if (hm::TextLabel* l = Need(label, *this, "a balance label")) l->text = text;
}

}  // namespace hollowmere
