/*
 * Checks when MyAdsManager shows an interstitial after a death, using a simulated network and a
 * clock moved by hand. A death first has to fall later than the interval since the last advert
 * closed, then the network has to have an advert ready, and only then does the death counter
 * decide whether it shows and move on. Pacer builds the scene and plays the deaths. The counter
 * and the interval belong to the engine and not to the component, so they outlast a scene load,
 * while each new Pacer starts afresh.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "00_Hollowmere/MyScripts/MyAdsManager.h"
#include "SaveKeys.h"
#include "core/Engine.h"
#include "kits/ads/SimulatedAds.h"

namespace hollowmere {
namespace {

// A pacer in the first scene, with the simulated network answering "ready" unless told.
struct Pacer {
  // Declared before kit, whose initialiser installs into it: members are built in the order they
  // are declared.
  hm::Engine engine;
  MyAdsManager* ads = nullptr;
  hm::SimulatedAds& kit = engine.InstallKit<hm::AdsKit>(std::make_unique<hm::SimulatedAds>(engine));

  explicit Pacer(std::int32_t frequency = 1) {
    // The scene builder captures this and fills in ads while the scene loads, so ads is null until
    // LoadScene(0) has run and a Pacer must not be moved.
    engine.SetBuildList({{"menu",
                          [this, frequency](hm::Engine& e) {
                            ads = &e.CreateObject("ads").Add<MyAdsManager>();
                            ads->AdsFrequency = frequency;
                            return true;
                          }},
                         {"level", [](hm::Engine& e) {
                            e.CreateObject("second ads").Add<MyAdsManager>();
                            return true;
                          }}});
    engine.LoadScene(0);
    engine.Frame(1);  // real time 1 s
    kit.SetInterstitialReady(true);
  }
  std::int64_t Shown() const { return kit.RequestCounts().interstitialShown; }
  // One death `seconds` of real time after the previous step, the advert closed at once when shown.
  void DeathAfter(double seconds) {
    engine.Frame(seconds);
    // Whether an advert appeared is read from the change in the count. Closing it matters, since
    // the interval runs from the close, and the network is made ready again for the next death.
    const std::int64_t before = Shown();
    ads->ShowInterstitialAds();
    if (Shown() > before) {
      kit.CloseInterstitial();
      kit.SetInterstitialReady(true);
    }
  }
  std::int32_t Counter() { return MyAdsManager::ClassLevel(engine).Adsincrement; }
};

// The first death passes at 1 s because the last advert is taken to have closed at -30 s: 31 s is
// more than the interval of 30. The second comes 29.5 s after the close and is turned away before
// the counter or the network is touched.
TEST(AdsPacing, TheFirstDeathShowsAndAnotherWithinTheIntervalDoesNotCount) {
  Pacer p;
  EXPECT_EQ(p.kit.RequestCounts().initialised, 1) << "initialised on the first frame";
  p.DeathAfter(0);
  EXPECT_EQ(p.Shown(), 1);
  EXPECT_EQ(p.Counter(), 2);
  p.DeathAfter(29.5);
  EXPECT_EQ(p.Shown(), 1);
  EXPECT_EQ(p.Counter(), 2);
  EXPECT_EQ(p.kit.RequestCounts().interstitialAsked, 1) << "an early death does not ask the network";
}

// DeathAfter would close the advert at once, so the steps are written out to keep showing and
// closing apart. At 41 s, 40 s have passed since the advert appeared but exactly 30 since it
// closed, and the comparison is strict. A quarter of a second more is enough.
TEST(AdsPacing, ExactlyTheIntervalIsNotEnoughAndItRunsFromTheClose) {
  Pacer p;
  p.ads->ShowInterstitialAds();  // at 1 s
  p.engine.Frame(10);            // closed at 11 s
  p.kit.CloseInterstitial();
  p.kit.SetInterstitialReady(true);
  p.engine.Frame(30);  // exactly 30 s after the close
  p.ads->ShowInterstitialAds();
  EXPECT_EQ(p.Shown(), 1);
  p.engine.Frame(0.25);
  p.ads->ShowInterstitialAds();
  EXPECT_EQ(p.Shown(), 2);
}

TEST(AdsPacing, PausedTimeCountsTowardsTheInterval) {
  Pacer p;
  p.DeathAfter(0);
  p.engine.SetTimeScale(0);
  p.DeathAfter(31);
  EXPECT_EQ(p.Shown(), 2);
}

// One initialisation comes from the first frame and one from each of the two failed attempts,
// making 3. The second attempt gets as far as the network at the same moment, so a failure does
// not restart the interval.
TEST(AdsPacing, NothingReadyReinitialisesAndDoesNotCount) {
  Pacer p;
  p.kit.SetInterstitialReady(false);
  p.ads->ShowInterstitialAds();
  p.ads->ShowInterstitialAds();
  EXPECT_EQ(p.Shown(), 0);
  EXPECT_EQ(p.Counter(), 1);
  EXPECT_EQ(p.kit.RequestCounts().initialised, 3);
}

// The counter starts at 1 and an advert shows when it divides evenly by the frequency. With 3, the
// deaths at counter 3 and 6 show; the sign makes no difference. Zero never shows and must not be
// used as a divisor. Eligible deaths count even when nothing shows, so six of them always leave
// the counter at 7.
TEST(AdsPacing, FrequencyPicksWhichEligibleDeathsShow) {
  struct Case {
    std::int32_t frequency;
    std::vector<std::int64_t> shownAfter;  // cumulative adverts after each of six eligible deaths
  };
  for (const Case& c : {Case{1, {1, 2, 3, 4, 5, 6}}, Case{-1, {1, 2, 3, 4, 5, 6}}, Case{2, {0, 1, 1, 2, 2, 3}},
                        Case{3, {0, 0, 1, 1, 1, 2}}, Case{-3, {0, 0, 1, 1, 1, 2}}, Case{0, {0, 0, 0, 0, 0, 0}},
                        Case{INT32_MIN, {0, 0, 0, 0, 0, 0}}, Case{INT32_MAX, {0, 0, 0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.frequency);
    Pacer p(c.frequency);
    std::vector<std::int64_t> shown;
    for (int death = 0; death < 6; ++death) {
      p.DeathAfter(31);
      shown.push_back(p.Shown());
    }
    EXPECT_EQ(shown, c.shownAfter);
    EXPECT_EQ(p.Counter(), 7);
  }
}

// Adding one to the largest int is undefined, so the counter goes back to its starting value of 1.
// This has to hold whether or not that death shows an advert, hence the different frequencies.
TEST(AdsPacing, ACounterAtTheLargestIntStartsOverInsteadOfOverflowing) {
  for (std::int32_t frequency : {1, -1, 2, 0}) {
    Pacer p(frequency);
    MyAdsManager::ClassLevel(p.engine).Adsincrement = INT32_MAX;
    p.DeathAfter(31);
    EXPECT_EQ(p.Counter(), 1);
    p.DeathAfter(31);
    EXPECT_EQ(p.Counter(), 2);
  }
}

TEST(AdsPacing, AfterReviewShowsOnlyOnExactlyOneAndRestartsTheInterval) {
  for (std::int32_t passed : {-1, 0, 2, 1}) {
    Pacer p;
    // -1 stands for a preference that was never written, which must behave like any value other
    // than 1.
    if (passed >= 0) p.engine.Preferences().WriteInt(keys::PASSED, passed);
    p.DeathAfter(0);
    p.engine.Frame(1);
    // Only a second after the last advert, so showing one here means this path does not wait for
    // the interval.
    p.ads->ShowAdsAfterReview();
    EXPECT_EQ(p.Shown(), passed == 1 ? 2 : 1) << passed;
    EXPECT_EQ(p.Counter(), 2) << "the counter does not move on this path";
    if (passed == 1) {
      p.kit.CloseInterstitial();
      p.kit.SetInterstitialReady(true);
      p.DeathAfter(29);  // within 30 s of that advert
      EXPECT_EQ(p.Shown(), 2);
    }
  }
}

TEST(AdsPacing, ARemoteIntervalAppliesFromTheNextTest) {
  Pacer p;
  MyAdsManager::SetAdsIntervalTime(p.engine, 60);
  p.DeathAfter(0);
  // With the last close taken as -30 s, the time passed is 31 s now and 61 s after the next step;
  // only the second exceeds 60.
  EXPECT_EQ(p.Shown(), 0) << "at 1 s, the first advert waits until 60 - 30 s";
  p.DeathAfter(30);
  EXPECT_EQ(p.Shown(), 1);
}

TEST(AdsPacing, PacingStateSurvivesSceneLoadsAndTheDuplicateGoes) {
  Pacer p;
  p.DeathAfter(0);
  p.engine.LoadScene(1);
  // The network is initialised on a component's first frame, so a frame has to run before the
  // count can show that the duplicate stayed silent.
  p.engine.Frame(1);
  int pacers = 0;
  p.engine.ForEachObject([&](hm::SceneObject& o) { pacers += o.Get<MyAdsManager>() != nullptr; });
  EXPECT_EQ(pacers, 1);
  EXPECT_EQ(StaticInstance<MyAdsManager>::Instance(p.engine), p.ads);
  EXPECT_EQ(p.Counter(), 2);
  EXPECT_EQ(p.kit.RequestCounts().initialised, 1) << "the duplicate asks the network nothing";
  Pacer fresh;
  EXPECT_EQ(fresh.Counter(), 1) << "another engine, as a new process, starts afresh";
}

// With no video ready the call initialises the network again, the second time after the first
// frame. Once one is ready it is shown, and ending it leaves the saved coins at 0.
TEST(AdsPacing, TheRewardedVideoPathPaysNothingAndReinitialisesWhenNoneIsReady) {
  Pacer p;
  p.ads->ShowRewardedVideo();
  EXPECT_EQ(p.kit.RequestCounts().initialised, 2);
  p.kit.SetRewardedVideoReady(true);
  p.ads->ShowRewardedVideo();
  EXPECT_TRUE(p.kit.RewardedVideoOnScreen());
  EXPECT_TRUE(p.kit.EndRewardedVideo(true));
  EXPECT_EQ(p.engine.Save().ReadInt(keys::Coins, 0), 0);
}

}  // namespace
}  // namespace hollowmere
