// The kit modules against the runtime and each other: every step the runtime installs
// belongs to a module row, and a module's status part and change lines follow its kit.
#include <gtest/gtest.h>

#include <algorithm>

#include "Changes.h"
#include "KitModules.h"
#include "core/Engine.h"
#include "kits/ads/SimulatedAds.h"
#include "runtime/Runtime.h"

namespace hollowmere {
namespace {

// Holds the table of kit modules to the runtime and to the live state of a kit. One test collects
// the install steps of the rows and compares them with the runtime's own list, so a step added on
// one side alone fails. The other takes a single engine through adverts opening and closing, and
// after each step checks the module's status text and the change lines drawn from snapshots before
// and after.
TEST(KitModules, TheirInstallsAreTheRuntimesInItsOrder) {
  std::vector<hm::KitInstall> fromModules;
  for (const KitModule& m : KitModules()) {
    if (m.install) fromModules.push_back(m.install);
    EXPECT_EQ(m.install != nullptr, m.kind != KitKind::Components)
        << m.name << ": a service (or library) installs something, a set of components nothing";
  }
  const auto runtime = hm::HeadlessKits();
  // Equal means the same steps in the same order, so rows with an install must stand in the table
  // as the runtime lists them.
  EXPECT_TRUE(std::ranges::equal(fromModules, runtime))
      << "a step of InstallHeadlessKits has no module row, or a row's install is not a runtime step";
  std::vector<std::string_view> names;
  for (const KitModule& m : KitModules()) names.push_back(m.name);
  // Sorting brings equal names side by side, which is all adjacent_find can see.
  std::ranges::sort(names);
  EXPECT_EQ(std::ranges::adjacent_find(names), names.end()) << "module names are unique";
}

TEST(KitModules, TheAdvertOnScreenReachesTheStatusPartAndTheChangeLines) {
  hm::Engine engine;
  const KitModule& ads =
      *std::ranges::find_if(KitModules(), [](const KitModule& m) { return m.name == "ads"; });
  EXPECT_EQ(ads.status(engine), "") << "an engine without the simulated network shows no advert";
  // Installed under the AdsKit interface, yet the reference is to SimulatedAds, whose controls the
  // steps need.
  auto& network = engine.InstallKit<hm::AdsKit>(std::make_unique<hm::SimulatedAds>(engine));
  network.SetInterstitialReady(true);
  network.SetRewardedVideoReady(true);

  // The steps share one engine and depend on their order: a close needs the advert that the step
  // before it opened.
  const struct {
    const char* step;
    void (*act)(hm::SimulatedAds&);
    const char* status;
    const char* changes;
  } steps[] = {
      {"interstitial up", [](hm::SimulatedAds& n) { n.ShowInterstitial([] {}); },
       " | advert on screen: ads close ends it", "advert: an interstitial is on screen; `ads close` ends it\n"},
      {"interstitial closed", [](hm::SimulatedAds& n) { ASSERT_TRUE(n.CloseInterstitial()); }, "",
       "advert: the interstitial closed\n"},
      {"rewarded up", [](hm::SimulatedAds& n) { n.ShowRewardedVideo([](bool) {}); },
       " | rewarded video on screen: ads complete or ads leave ends it",
       "advert: a rewarded video is on screen; `ads complete` (watched) or `ads leave` ends it\n"},
      {"rewarded left", [](hm::SimulatedAds& n) { ASSERT_TRUE(n.EndRewardedVideo(false)); }, "",
       "advert: the rewarded video ended\n"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    const ScreenSnapshot before = TakeSnapshot(engine);
    s.act(network);
    EXPECT_EQ(ads.status(engine), s.status);
    EXPECT_EQ(DescribeChanges(before, TakeSnapshot(engine)), s.changes);
  }
}

}  // namespace
}  // namespace hollowmere
