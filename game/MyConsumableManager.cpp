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
  auto& save = GetEngine().Save();
  remaining_lifes = SaturatingAdd(save.ReadInt(keys::Lifes, 3), amount);
  save.WriteInt(keys::Lifes, remaining_lifes);
  Show(life_Counts, remaining_lifes);
}

void MyConsumableManager::AddCoins(std::int32_t amount) { ChangeCoins(amount); }

void MyConsumableManager::TakeCoins(std::int32_t price) { ChangeCoins(-static_cast<std::int64_t>(price)); }

void MyConsumableManager::ChangeCoins(std::int64_t amount) {
  auto& save = GetEngine().Save();
  const std::int64_t total = std::clamp<std::int64_t>(save.ReadInt(keys::Coins, 0) + amount, INT32_MIN, INT32_MAX);
  remaining_Coins = static_cast<std::int32_t>(total);
  save.WriteInt(keys::Coins, remaining_Coins);
  Show(coins_Counts, remaining_Coins);
}

void MyConsumableManager::Show(std::vector<hm::Ref<hm::TextLabel>>& labels, std::int32_t value) {
  const std::string text = "x" + std::to_string(value);
  for (auto& label : labels)
    if (hm::TextLabel* l = Need(label, *this, "a balance label")) l->text = text;
}

}  // namespace hollowmere
