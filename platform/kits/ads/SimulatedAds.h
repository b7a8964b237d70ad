// The embedded ads kit: a simulated network that works offline. What is ready, and
// when the player closes or finishes an advert, is decided by whoever drives it (a
// session script, a test). Every request is a trace line and is counted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kits/ads/AdsKit.h"

namespace hm {

class Engine;

class SimulatedAds : public AdsKit {
 public:
  explicit SimulatedAds(Engine& engine) : engine_(&engine) {}
  using Interface = AdsKit;

  // Requests made so far.
  struct Counts {
    std::int64_t initialised = 0;
    std::int64_t interstitialAsked = 0;  // readiness asked
    std::int64_t interstitialShown = 0;  // put on screen
    std::int64_t rewardedAsked = 0;
    std::int64_t rewardedShown = 0;
  };

  void Initialize(std::function<void()> onInitialized) override;
  bool IsInterstitialReady() override;
  void ShowInterstitial(std::function<void()> onClosed) override;
  bool IsRewardedVideoReady() override;
  void ShowRewardedVideo(std::function<void(bool)> onComplete) override;

  // --- the driver's side ---
  // A fresh kit has nothing ready; showing an advert uses it up, as a network's
  // loaded advert is used up.
  void SetInterstitialReady(bool ready);
  void SetRewardedVideoReady(bool ready);
  // A network that loads the next advert as soon as one is shown (`play --ads-ready`): both
  // are ready now and stay ready.
  void KeepLoaded();
  // The player closes the interstitial on screen: false when there is none.
  bool CloseInterstitial();
  // The rewarded video on screen ends, watched to the end or left early: false when there is none.
  bool EndRewardedVideo(bool watchedToEnd);

  const Counts& RequestCounts() const { return counts_; }
  bool InterstitialOnScreen() const { return interstitialUp_; }
  bool RewardedVideoOnScreen() const { return rewardedUp_; }

 private:
  void Trace(const std::string& text);

  Engine* engine_;
  Counts counts_;
  bool interstitialReady_ = false;
  bool rewardedReady_ = false;
  bool keepLoaded_ = false;
  std::function<void()> onClosed_;          // set while an interstitial is on screen
  std::function<void(bool)> onComplete_;    // set while a rewarded video is on screen
  bool interstitialUp_ = false;
  bool rewardedUp_ = false;
};

}  // namespace hm
