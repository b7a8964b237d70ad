/*
 * Offers a video for coins or lives and pays only when it is reported as watched. Both requests go
 * through Show, which takes the matching completion method as a pointer, and that pointer alone
 * decides the reward. When the video reports back, the method hands its own feedback entries,
 * label, amount and ledger call to Pay.
 */
#include "MyRewardedVideoManager.h"

#include "Faults.h"
#include "MyConsumableManager.h"
#include "core/Engine.h"
#include "kits/ads/AdsKit.h"

namespace hollowmere {

namespace {
constexpr std::int32_t kLivesFeedback = 0;  // entries 0 and 1
constexpr std::int32_t kCoinsFeedback = 2;  // entries 2 and 3
}  // namespace

void MyRewardedVideoManager::ShowRewardVideoCoins() { Show(&MyRewardedVideoManager::CompleteMethodCoins); }

void MyRewardedVideoManager::ShowRewardVideoLife() { Show(&MyRewardedVideoManager::CompleteMethodLife); }

void MyRewardedVideoManager::Show(void (MyRewardedVideoManager::*complete)(bool)) {
  hm::AdsKit* ads = GetEngine().FindKit<hm::AdsKit>();
  if (!ads) return;
  // With no video ready, this call only starts initialisation: nothing is shown or paid, and the
  // player has to ask again.
  if (!ads->IsRewardedVideoReady()) {
    ads->Initialize(nullptr);
    return;
  }
  // The video may end after this component is gone (a scene load): then nobody is paid
  // here, and nothing is called on a destroyed component.
  ads->ShowRewardedVideo([self = hm::Ref<MyRewardedVideoManager>(this), complete](bool watched) {
    if (MyRewardedVideoManager* m = self.get()) (m->*complete)(watched);
  });
}

void MyRewardedVideoManager::CompleteMethodCoins(bool complet) {
  if (!complet) return;
  Pay(kCoinsFeedback, addCoinsAmount, "addCoinsAmount", rewardVideoCoins, &MyConsumableManager::AddCoins);
}

void MyRewardedVideoManager::CompleteMethodLife(bool complet) {
  if (!complet) return;
  Pay(kLivesFeedback, addLifeAmount, "addLifeAmount", rewardVideoLifes, &MyConsumableManager::AddLifes);
}

// For coins firstEntry is 2, so entries 2 and 3 fire, the label reads "+100" with the default
// amount, and the ledger is asked to add 100. A missing list or label skips only its own step, so
// the reward is still paid.
void MyRewardedVideoManager::Pay(std::int32_t firstEntry, hm::Ref<hm::TextLabel>& label, const char* labelName,
                                 std::int32_t amount, void (MyConsumableManager::*add)(std::int32_t)) {
  if (hm::DelayedEventList* list = NEED_FIELD(eventWithDelay)) {
    list->Fire(firstEntry);
    list->Fire(firstEntry + 1);
  }
  if (hm::TextLabel* l = Need(label, *this, labelName)) l->text = "+" + std::to_string(amount);
  if (MyConsumableManager* ledger = NEED_FIELD(consumableManager)) (ledger->*add)(amount);
}

void MyRewardedVideoManager::CheckAuthoring(std::vector<std::string>& faults) const {
  // The length of a list another component holds.
  if (eventWithDelay && eventWithDelay->entries.size() < 4)
    faults.push_back("eventWithDelay has " + std::to_string(eventWithDelay->entries.size()) +
                     " entries, fewer than the 4 of the lives and coins feedback");
}

}  // namespace hollowmere
