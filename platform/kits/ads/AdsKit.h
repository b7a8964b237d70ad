// The ads kit: full-screen interstitials and rewarded videos. The game asks; the
// kit answers through callbacks on the main thread. One per engine, installed by
// whoever assembles it.
#pragma once

#include <functional>

namespace hm {

class AdsKit {
 public:
  virtual ~AdsKit() = default;

  // Starts loading adverts; `onInitialized` (may be empty) runs once that is done.
  virtual void Initialize(std::function<void()> onInitialized) = 0;
  virtual bool IsInterstitialReady() = 0;
  // `onClosed` runs when the player closes the interstitial; never when none was shown.
  virtual void ShowInterstitial(std::function<void()> onClosed) = 0;
  virtual bool IsRewardedVideoReady() = 0;
  // `onComplete(true)` when the video was watched to the end, (false) when left early;
  // never when none was shown.
  virtual void ShowRewardedVideo(std::function<void(bool watchedToEnd)> onComplete) = 0;
};

}  // namespace hm
