// The interstitial pacer: shows at most one interstitial per eligible player death,
// after a minimum real-time interval and on every AdsFrequency-th eligible death.
// A persistent single instance: placed in the main menu, it lives for the whole run.
#pragma once

#include <cstdint>

#include <boost/describe.hpp>

#include "00_Hollowmere/MyScripts/StaticInstance.h"

namespace hm {
class ComponentType;
class AdsKit;
class Engine;
}  // namespace hm

namespace hollowmere {

class MyAdsManager : public PersistentSingleton<MyAdsManager> {
 public:
  // Class-level pacing state: shared by every instance, kept across scene loads, never
  // saved; a new run starts from these initial values.
  struct Pacing {
    float AdsIntervalTime = 30;        // seconds of real time between adverts
    float TimeWhenLastAdsShown = -30;  // real time of the last request or close: the first is eligible at once
    std::int32_t Adsincrement = 1;     // eligible requests counted for the frequency rule
  };
  static Pacing& ClassLevel(hm::Engine& engine);
  // Adds the class-level values above to the registered type, which scripts read as fields.
  static void AddClassValues(hm::ComponentType& type);
  // The remote configuration's advert interval, from the next readiness test on.
  static void SetAdsIntervalTime(hm::Engine& engine, float seconds);

  std::int32_t AdsFrequency = 1;  // an advert on every AdsFrequency-th eligible request

  void ShowInterstitialAds();  // once per player death
  void ShowAdsAfterReview();   // without pacing, once "PASSED" is 1
  void ShowRewardedVideo();    // pays nothing

 protected:
  void OnFirstFrame() override;

 private:
  bool IsShowAdsReady();
  void ShowAds();
  void InterstitialClosed();
  void CompleteMethod(bool complet);
  float Now() const;
  hm::AdsKit* Ads() const;
};

BOOST_DESCRIBE_STRUCT(MyAdsManager, (), (AdsFrequency, ShowInterstitialAds, ShowAdsAfterReview, ShowRewardedVideo))
HM_COMPONENT(MyAdsManager);

}  // namespace hollowmere
