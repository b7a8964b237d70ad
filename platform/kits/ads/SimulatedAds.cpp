/*
 * Simulates both kinds of advert: a show call uses up the readiness flag, marks the advert as on
 * screen and keeps the caller's callback, which runs when the driver closes or ends that advert.
 * The two kinds have separate state, so one of each can be up at once. Readiness questions and
 * successful shows are counted, while a show that is turned down leaves only a trace line.
 */
#include "kits/ads/SimulatedAds.h"

#include <memory>
#include <utility>

#include "core/Engine.h"
#include "kits/KitTrace.h"

namespace hm {

void SimulatedAds::Trace(const std::string& text) { TraceKit(*engine_, "ads", text); }

void SimulatedAds::Initialize(std::function<void()> onInitialized) {
  ++counts_.initialised;
  Trace("initialise");
  // Runs before Initialize returns, so the caller must be ready for it when it makes the call.
  if (onInitialized) onInitialized();
}

bool SimulatedAds::IsInterstitialReady() {
  ++counts_.interstitialAsked;
  Trace(std::string("interstitial ready? ") + (interstitialReady_ ? "yes" : "no"));
  return interstitialReady_;
}

void SimulatedAds::ShowInterstitial(std::function<void()> onClosed) {
  if (interstitialUp_) {
    Trace("show interstitial: one is on screen already, nothing shown");
    // The new callback is dropped uncalled, and the advert on screen keeps the one it was shown
    // with.
    return;
  }
  if (!interstitialReady_) {
    Trace("show interstitial: none loaded, nothing shown");
    return;
  }
  ++counts_.interstitialShown;
  // After KeepLoaded the next one is ready at once, though it cannot be shown until this one
  // closes.
  interstitialReady_ = keepLoaded_;
  interstitialUp_ = true;
  onClosed_ = std::move(onClosed);
  Trace("show interstitial");
}

void SimulatedAds::KeepLoaded() {
  keepLoaded_ = true;
  SetInterstitialReady(true);
  SetRewardedVideoReady(true);
}

bool SimulatedAds::IsRewardedVideoReady() {
  ++counts_.rewardedAsked;
  Trace(std::string("rewarded video ready? ") + (rewardedReady_ ? "yes" : "no"));
  return rewardedReady_;
}

void SimulatedAds::ShowRewardedVideo(std::function<void(bool)> onComplete) {
  if (rewardedUp_) {
    Trace("show rewarded video: one is on screen already, nothing shown");
    return;
  }
  if (!rewardedReady_) {
    Trace("show rewarded video: none loaded, nothing shown");
    return;
  }
  ++counts_.rewardedShown;
  rewardedReady_ = keepLoaded_;
  rewardedUp_ = true;
  onComplete_ = std::move(onComplete);
  Trace("show rewarded video");
}

void SimulatedAds::SetInterstitialReady(bool ready) { interstitialReady_ = ready; }

void SimulatedAds::SetRewardedVideoReady(bool ready) { rewardedReady_ = ready; }

bool SimulatedAds::CloseInterstitial() {
  if (!interstitialUp_) return false;
  interstitialUp_ = false;
  auto closed = std::exchange(onClosed_, nullptr);  // the callback may show the next one
  Trace("interstitial closed");
  if (closed) closed();
  return true;
}

bool SimulatedAds::EndRewardedVideo(bool watchedToEnd) {
  if (!rewardedUp_) return false;
  // Flag and callback are both cleared before the call, so a callback that shows another video
  // passes the on-screen check and its new callback is not wiped afterwards.
  rewardedUp_ = false;
  auto complete = std::exchange(onComplete_, nullptr);
  Trace(watchedToEnd ? "rewarded video watched to the end" : "rewarded video left early");
  if (complete) complete(watchedToEnd);
  return true;
}

}  // namespace hm
