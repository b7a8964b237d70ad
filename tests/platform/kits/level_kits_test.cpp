/*
 * Checks small gameplay kits one at a time, each on an engine of its own: health and death events,
 * animation clips, simulated adverts and pickup notifications. The tests set public fields or call
 * the kit directly, then read back its state, its callbacks' counters or the lines it traced. Only
 * the notification test runs frames, since the others expect their results as soon as the call
 * returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Engine.h"
#include "kits/KitTrace.h"
#include "kits/ads/SimulatedAds.h"
#include "kits/controller/HealthController.h"
#include "kits/hud/PickupNotifier.h"
#include "media/AnimationPlayer.h"

namespace hm {
namespace {

TEST(HealthController, HealthStaysWithinZeroAndTheMaximumAndDeathFiresOncePerLife) {
  Engine engine;
  auto& h = engine.CreateObject("enemy").Add<AICombatController>();
  int deaths = 0, hits = 0;
  h.onDead.Add([&] { ++deaths; });
  h.onReceiveDamage.Add([&] { ++hits; });
  struct Step {
    void (*act)(HealthController&);
    float health;
    int deaths;
  };
  // The rows act on one controller in turn, so each starts from the health the row before left.
  // Damage of 1e9 stops at 0 and counts one death; the next two rows hit a fallen controller and
  // count none. Restoring health begins a new life, so the last row counts a second death.
  // Lowering the maximum to 40 pulls the health down from 100.
  const Step steps[] = {
      {[](HealthController& c) { c.TakeDamage(30); }, 70, 0},
      {[](HealthController& c) { c.AddHealth(500); }, 100, 0},
      {[](HealthController& c) { c.TakeDamage(-5); }, 100, 0},
      {[](HealthController& c) { c.TakeDamage(1e9f); }, 0, 1},
      {[](HealthController& c) { c.TakeDamage(10); }, 0, 1},
      {[](HealthController& c) { c.ChangeHealth(-50); }, 0, 1},
      {[](HealthController& c) { c.AddHealth(c.MaxHealth()); }, 100, 1},
      {[](HealthController& c) { c.ChangeMaxHealth(40); }, 40, 1},
      {[](HealthController& c) { c.ChangeHealth(0); }, 0, 2},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    steps[i].act(h);
    EXPECT_FLOAT_EQ(h.Health(), steps[i].health) << "step " << i;
    EXPECT_EQ(deaths, steps[i].deaths) << "step " << i;
  }
  EXPECT_EQ(hits, 3) << "a fallen controller takes no more damage";
}

TEST(HealthController, ASceneValueOutsideTheRangeIsHeldOnCreation) {
  Engine engine;
  SceneObject& o = engine.CreateObject("o");
  // Hiding the object first delays the creation step until Show, so the two fields can be set as a
  // scene would set them and 80 is then held to 50.
  o.Hide();
  auto& h = o.Add<HealthController>();
  h.maxHealth = 50;
  h.currentHealth = 80;
  o.Show();
  EXPECT_FLOAT_EQ(h.Health(), 50);
}

TEST(AnimationPlayer, PlaysOnlyClipsItHas) {
  Engine engine;
  auto& a = engine.CreateObject("door").Add<AnimationPlayer>();
  a.clips = {{"open"}, {"close"}};
  EXPECT_TRUE(a.Play("open"));
  // Clip names are compared with their case, and a refused clip changes neither lastPlayed nor the
  // played list.
  EXPECT_FALSE(a.Play("Open"));
  EXPECT_EQ(a.lastPlayed, "open");
  EXPECT_EQ(a.Played(), (std::vector<std::string>{"open"}));
}

TEST(SimulatedAds, NothingIsReadyUntilToldAndAShownAdvertIsUsedUp) {
  Engine engine;
  SimulatedAds ads(engine);
  std::vector<std::string> trace;
  hm::KitTrace::Of(engine).sink = [&](const std::string& line) { trace.push_back(line); };
  int closed = 0;
  EXPECT_FALSE(ads.IsInterstitialReady());
  ads.ShowInterstitial([&] { ++closed; });
  EXPECT_FALSE(ads.CloseInterstitial()) << "nothing was on screen";
  ads.SetInterstitialReady(true);
  ads.ShowInterstitial([&] { ++closed; });
  ads.ShowInterstitial([&] { ++closed; });
  EXPECT_FALSE(ads.IsInterstitialReady());
  EXPECT_TRUE(ads.CloseInterstitial());
  // Three calls passed a callback, but only the advert that reached the screen runs its own when
  // closed.
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(ads.RequestCounts().interstitialShown, 1);
  // This matches the two IsInterstitialReady calls, not the three calls to show.
  EXPECT_EQ(ads.RequestCounts().interstitialAsked, 2);
  EXPECT_EQ(trace, (std::vector<std::string>{"[ads] interstitial ready? no",
                                             "[ads] show interstitial: none loaded, nothing shown",
                                             "[ads] show interstitial",
                                             "[ads] show interstitial: one is on screen already, nothing shown",
                                             "[ads] interstitial ready? no", "[ads] interstitial closed"}));

  std::vector<bool> ends;
  ads.SetRewardedVideoReady(true);
  for (bool watched : {true, false}) {
    ads.ShowRewardedVideo([&](bool w) { ends.push_back(w); });
    EXPECT_TRUE(ads.EndRewardedVideo(watched));
    // Showing a video uses it up, so another must be made ready for the next turn. After the loop
    // one is ready but not on screen, so ending it reports false and calls nothing.
    ads.SetRewardedVideoReady(true);
  }
  EXPECT_FALSE(ads.EndRewardedVideo(true));
  EXPECT_EQ(ends, (std::vector<bool>{true, false}));
}

TEST(PickupNotifier, ANewerNotificationReplacesTheOneOnScreen) {
  Engine engine;
  SceneObject& panel = engine.CreateObject("panel");
  auto& label = engine.CreateObject("text").Add<TextLabel>();
  SceneObject& hudObject = engine.CreateObject("hud");
  // Kept hidden until panel and label are set, so the notifier finds both when it comes to life;
  // it then hides the panel.
  hudObject.Hide();
  auto& hud = hudObject.Add<PickupNotifier>();
  hud.panel = &panel;
  hud.textLabel = &label;
  EXPECT_EQ(PickupNotifier::Instance(engine), nullptr) << "an inactive HUD is no HUD";
  hudObject.Show();
  EXPECT_EQ(PickupNotifier::Instance(engine), &hud);
  EXPECT_FALSE(panel.IsShown());
  hud.ShowNotification("first", {"a"}, 0, 2);
  engine.Frame(0.5);
  EXPECT_TRUE(panel.IsShown());
  EXPECT_EQ(label.text, "first");
  // Asked for at 0.5 s with a delay of 1 s, so it is due at 1.5 s and appears on the frame that
  // reaches 2.0 s.
  hud.ShowNotification("second", {"b"}, 1, 2);
  engine.Frame(0.5);
  EXPECT_EQ(label.text, "first") << "the newer waits for its delay";
  engine.Frame(1);
  EXPECT_EQ(label.text, "second");
  engine.Frame(1.5);
  EXPECT_TRUE(panel.IsShown()) << "the first one's end does not hide the second";
  // The clock reaches 4.1 s here, past the 2 s that the second notification has from its
  // appearance at 2.0 s.
  engine.Frame(0.6);
  EXPECT_FALSE(panel.IsShown());
  EXPECT_FALSE(hud.IsDisplayed());
}

}  // namespace
}  // namespace hm
