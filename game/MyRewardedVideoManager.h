// Rewarded videos: the player watches an advert to the end and is paid coins or
// lives through the ledger, after the feedback entries of the delayed event list
// and the "+" label. One per shop; keeps nothing between videos.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "kits/controller/DelayedEventList.h"
#include "media/TextLabel.h"

namespace hm {
class AdsKit;
}

namespace hollowmere {

class MyConsumableManager;

class MyRewardedVideoManager : public hm::Component {
 public:
  hm::Ref<MyConsumableManager> consumableManager;
  std::int32_t rewardVideoCoins = 100;
  std::int32_t rewardVideoLifes = 3;
  hm::Ref<hm::DelayedEventList> eventWithDelay;  // 0 and 1: lives feedback; 2 and 3: coins feedback
  hm::Ref<hm::TextLabel> addCoinsAmount;
  hm::Ref<hm::TextLabel> addLifeAmount;

  void ShowRewardVideoCoins();
  void ShowRewardVideoLife();

  void CheckAuthoring(std::vector<std::string>& faults) const;

 private:
  void CompleteMethodCoins(bool complet);
  void CompleteMethodLife(bool complet);
  // Shows a rewarded video that calls `complete` on this component when it ends, or
  // initialises the kit again when none is ready.
  void Show(void (MyRewardedVideoManager::*complete)(bool));
  void Pay(std::int32_t firstEntry, hm::Ref<hm::TextLabel>& label, const char* labelName, std::int32_t amount,
           void (MyConsumableManager::*add)(std::int32_t));
};

BOOST_DESCRIBE_STRUCT(MyRewardedVideoManager, (),
                      (consumableManager, rewardVideoCoins, rewardVideoLifes, eventWithDelay, addCoinsAmount,
                       addLifeAmount, ShowRewardVideoCoins, ShowRewardVideoLife))
HM_COMPONENT(MyRewardedVideoManager);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyRewardedVideoManager*) {
  using namespace hm::rules;
  return Declare(Set{&MyRewardedVideoManager::consumableManager}, Set{&MyRewardedVideoManager::eventWithDelay},
                 OwnCheck{}, Set{&MyRewardedVideoManager::addCoinsAmount},
                 Set{&MyRewardedVideoManager::addLifeAmount});
}

}  // namespace hollowmere
