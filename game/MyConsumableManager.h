// The coins and lives ledger: the only writer of "Coins" and "Lifes". One per menu
// and level scene; lives as long as its scene. Labels show "x" and the balance.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "media/TextLabel.h"

namespace hollowmere {

class MyConsumableManager : public hm::Component {
 public:
  std::vector<hm::Ref<hm::TextLabel>> life_Counts;
  std::int32_t remaining_lifes = 0;  // display copy; the save store is the authority
  std::vector<hm::Ref<hm::TextLabel>> coins_Counts;
  std::int32_t remaining_Coins = 0;  // display copy

  // Add to the stored balance (amount may be negative), save, refresh the labels.
  void AddLifes(std::int32_t amount);
  void AddCoins(std::int32_t amount);
  // AddCoins with minus `price`, for the shop: minus the lowest int does not fit in
  // an int, so the balance is worked out here rather than by negating first.
  void TakeCoins(std::int32_t price);

 protected:
  void OnCreate() override;

 private:
  void Show(std::vector<hm::Ref<hm::TextLabel>>& labels, std::int32_t value);
  // Saves the stored balance plus `amount`, held in the 32-bit range, and shows it.
  void ChangeCoins(std::int64_t amount);
  // The stored value under `key` plus `amount`, held in the 32-bit range and saved; what is
  // stored when it could not be saved.
  std::int32_t Change(std::string_view key, std::int32_t defaultValue, std::int64_t amount);
};

BOOST_DESCRIBE_STRUCT(MyConsumableManager, (),
                      (life_Counts, remaining_lifes, coins_Counts, remaining_Coins, AddLifes, AddCoins))
HM_COMPONENT(MyConsumableManager);

}  // namespace hollowmere
