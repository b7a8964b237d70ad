#include "00_Hollowmere/MyScripts/MyAdsManager.h"

#include "ClassLevel.h"
#include "Faults.h"
#include "SaveKeys.h"
#include "core/Engine.h"
#include "kits/ads/SimulatedAds.h"
#include "scene/Register.h"

namespace hollowmere {

namespace {
// The remainder of the frequency rule, defined for every pair of values: a frequency
// of 0 divides nothing (the counter itself), and -1 always divides (INT32_MIN % -1
// would overflow).
std::int32_t FrequencyRemainder(std::int32_t counter, std::int32_t frequency) {
  if (frequency == 0) return counter;
  if (frequency == -1) return 0;
  return counter % frequency;
}
}  // namespace

MyAdsManager::Pacing& MyAdsManager::ClassLevel(hm::Engine& engine) { return hollowmere::ClassLevel<Pacing>(engine); }

void MyAdsManager::SetAdsIntervalTime(hm::Engine& engine, float seconds) { ClassLevel(engine).AdsIntervalTime = seconds; }

hm::AdsKit* MyAdsManager::Ads() const { return GetEngine().FindKit<hm::AdsKit>(); }

float MyAdsManager::Now() const { return static_cast<float>(GetEngine().RealTime()); }

void MyAdsManager::OnFirstFrame() {
  if (Object().IsDestroyPending()) return;  // a duplicate on its way out asks nothing
  if (hm::AdsKit* ads = Ads()) ads->Initialize(nullptr);
}

bool MyAdsManager::IsShowAdsReady() {
  const Pacing& pacing = ClassLevel(GetEngine());
  if (!(Now() - pacing.TimeWhenLastAdsShown > pacing.AdsIntervalTime)) return false;
  hm::AdsKit* ads = Ads();
  if (!ads) return false;
  if (ads->IsInterstitialReady()) return true;
  ads->Initialize(nullptr);  // retried at the next eligible death
  return false;
}

void MyAdsManager::ShowInterstitialAds() {
  if (!IsShowAdsReady()) return;
  Pacing& pacing = ClassLevel(GetEngine());
  if (FrequencyRemainder(pacing.Adsincrement, AdsFrequency) == 0) ShowAds();
  // Counting on past the largest int starts the cadence over instead of overflowing.
  pacing.Adsincrement = pacing.Adsincrement == INT32_MAX ? 1 : pacing.Adsincrement + 1;
}

void MyAdsManager::ShowAds() {
  hm::AdsKit* ads = Ads();
  if (!ads) return;
  ads->ShowInterstitial([self = hm::Ref<MyAdsManager>(this)] {
    if (MyAdsManager* m = self.get()) m->InterstitialClosed();
  });
  ClassLevel(GetEngine()).TimeWhenLastAdsShown = Now();
}

void MyAdsManager::InterstitialClosed() { ClassLevel(GetEngine()).TimeWhenLastAdsShown = Now(); }

void MyAdsManager::ShowAdsAfterReview() {
  if (GetEngine().Preferences().ReadInt(keys::PASSED, 0) == 1) ShowAds();
}

void MyAdsManager::ShowRewardedVideo() {
  hm::AdsKit* ads = Ads();
  if (!ads) return;
  if (ads->IsRewardedVideoReady()) {
    ads->ShowRewardedVideo([self = hm::Ref<MyAdsManager>(this)](bool complete) {
      if (MyAdsManager* m = self.get()) m->CompleteMethod(complete);
    });
  } else {
    ads->Initialize(nullptr);
  }
}

void MyAdsManager::CompleteMethod(bool) {}  // this path pays no reward

// Its class-level pacing state, which scripts read as fields.
void MyAdsManager::AddClassValues(hm::ComponentType& type) {
  auto pacing = [](const hm::Component& c) -> const MyAdsManager::Pacing& {
    return MyAdsManager::ClassLevel(c.GetEngine());
  };
  type.AddClassValue<float>("AdsIntervalTime", [=](const hm::Component& c) { return pacing(c).AdsIntervalTime; });
  type.AddClassValue<float>("TimeWhenLastAdsShown",
                           [=](const hm::Component& c) { return pacing(c).TimeWhenLastAdsShown; });
  type.AddClassValue<std::int32_t>("Adsincrement", [=](const hm::Component& c) { return pacing(c).Adsincrement; });
}

}  // namespace hollowmere
