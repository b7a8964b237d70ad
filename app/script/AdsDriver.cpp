// The ads kit's module: `ads ready|notready|close|complete|leave` sets what the simulated
// network has loaded and ends the advert on screen, `expect ads` counts the requests the
// game made, and the status line and change account say when an advert is on screen.
#include <algorithm>
#include <limits>

#include "KitModules.h"
#include "VerbSupport.h"
#include "core/Engine.h"
#include "kits/ads/SimulatedAds.h"
#include "runtime/Runtime.h"

namespace hollowmere {

namespace {

// For the verbs, which need the simulated network to be there. Code that must also work without it
// uses OnScreen, which can answer null.
hm::SimulatedAds& Ads(Session& s) { return s.GetEngine().InstalledKit<hm::SimulatedAds>(); }

// Relies on the parser in AddVerbs letting only five words through, so whatever is left at the end
// is `complete` or `leave`.
StepResult RunAds(Session& s, const Command& c) {
  hm::SimulatedAds& ads = Ads(s);
  if (c.text == "ready" || c.text == "notready") {
    // Both kinds of advert are switched together, so a script cannot make only one of them ready.
    ads.SetInterstitialReady(c.text == "ready");
    ads.SetRewardedVideoReady(c.text == "ready");
    return {};
  }
  if (c.text == "close") return ads.CloseInterstitial() ? StepResult{} : verbs::Fail("no interstitial is on screen");
  // True means watched to the end, so `leave` passes false. A false answer means there was no
  // video to end.
  return ads.EndRewardedVideo(c.text == "complete") ? StepResult{} : verbs::Fail("no rewarded video is on screen");
}

// The last branch stands for `rewarded-shown` without testing it, so a new word in the parser's
// list needs its own branch here. The match is exact: `expect ads shown 1` fails with "found 2"
// after two interstitials.
StepResult RunExpectAds(Session& s, const Command& c) {
  const hm::SimulatedAds::Counts& n = Ads(s).RequestCounts();
  const std::int64_t found = c.text == "initialised"      ? n.initialised
                    : c.text == "asked"          ? n.interstitialAsked
                    : c.text == "shown"          ? n.interstitialShown
                    : c.text == "rewarded-asked" ? n.rewardedAsked
                                                 : n.rewardedShown;
  if (found == static_cast<std::int64_t>(c.number)) return {};
  return verbs::Fail("found " + std::to_string(found));
}

// An engine assembled without the simulated network (a test's) has no advert to show.
const hm::SimulatedAds* OnScreen(hm::Engine& engine) {
  // The cast gives null both when no ads kit is found and when the one found is of another type.
  return dynamic_cast<const hm::SimulatedAds*>(engine.FindKit<hm::AdsKit>());
}

// Each part brings its own leading separator, so the result can be appended to a status line as it
// is. It is empty when no advert is on screen.
std::string Status(hm::Engine& engine) {
  const hm::SimulatedAds* ads = OnScreen(engine);
  std::string part;
  if (ads && ads->InterstitialOnScreen()) part += " | advert on screen: ads close ends it";
  if (ads && ads->RewardedVideoOnScreen()) part += " | rewarded video on screen: ads complete or ads leave ends it";
  return part;
}

// Observe writes these words and Describe searches for them, so both must use the same constants.
constexpr std::string_view kInterstitial = "interstitial", kRewarded = "rewarded video";

// Takes a snapshot as plain strings, which stays valid after the advert has gone. Describe
// compares two of them.
std::vector<std::string> Observe(hm::Engine& engine) {
  std::vector<std::string> seen;
  if (const hm::SimulatedAds* ads = OnScreen(engine)) {
    if (ads->InterstitialOnScreen()) seen.emplace_back(kInterstitial);
    if (ads->RewardedVideoOnScreen()) seen.emplace_back(kRewarded);
  }
  return seen;
}

bool Has(const std::vector<std::string>& seen, std::string_view what) {
  return std::find(seen.begin(), seen.end(), what) != seen.end();
}

// Reports only differences between the two snapshots. With an interstitial before and a rewarded
// video after, it gives the closing line first and then the opening one. An advert that is in both
// gives no text, even if it closed and another of its kind opened in between.
std::string Describe(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::string out;
  const bool wasInterstitial = Has(before, kInterstitial), isInterstitial = Has(after, kInterstitial);
  const bool wasRewarded = Has(before, kRewarded), isRewarded = Has(after, kRewarded);
  if (isInterstitial && !wasInterstitial) out += "advert: an interstitial is on screen; `ads close` ends it\n";
  if (!isInterstitial && wasInterstitial) out += "advert: the interstitial closed\n";
  if (isRewarded && !wasRewarded)
    out += "advert: a rewarded video is on screen; `ads complete` (watched) or `ads leave` ends it\n";
  if (!isRewarded && wasRewarded) out += "advert: the rewarded video ended\n";
  return out;
}

// The words listed in the two parsers are the ones RunAds and RunExpectAds compare with, so they
// have to be changed together.
void AddVerbs(std::vector<Verb>& t) {
  t.push_back({"ads", "ads ready|notready|close|complete|leave",
               [](Args& p, Command&) -> hm::Status {
                 HM_TRY(p.Count(1));
                 return p.Choice(0, {"ready", "notready", "close", "complete", "leave"});
               },
               nullptr, RunAds,
               "says what the simulated ads network has loaded, or ends the advert on screen",
               "ads close",
               "drives the simulated ads network: `ready` and `notready` say whether it has an "
               "interstitial and a rewarded video loaded (a fresh run has none; showing one uses it up), "
               "`close` closes the interstitial on screen, `complete` and `leave` end the rewarded video "
               "on screen, watched to the end or left early. `close`, `complete` and `leave` fail when "
               "nothing is on screen"});
  // The verb's name is two words, so argument 0 is the counter's name and argument 1 the number
  // expected.
  t.push_back({"expect ads", "expect ads initialised|asked|shown|rewarded-asked|rewarded-shown N",
               [](Args& p, Command&) -> hm::Status {
                 HM_TRY(p.Count(2));
                 HM_TRY(p.Choice(0, {"initialised", "asked", "shown", "rewarded-asked", "rewarded-shown"}));
                 // 0 is allowed, so a script can also hold that a request was never made.
                 return p.Whole(1, "a count", 0, std::numeric_limits<std::int32_t>::max());
               },
               nullptr, RunExpectAds,
               "holds when the game asked the ads network this many times",
               "expect ads shown 1",
               "since the start of the run the game asked the ads network N times to initialise, whether "
               "an interstitial is ready, to show an interstitial it then showed, whether a rewarded "
               "video is ready, or to show a rewarded video it then showed"});
}

}  // namespace

// The functions above are local to this file and reach the rest of the program through this
// record. Designated initialisers must keep the order in which KitModule declares its members.
KitModule AdsModule() {
  return {.name = "ads",
          .kind = KitKind::Service,
          .install = hm::InstallSimulatedAds,
          .addVerbs = AddVerbs,
          .status = Status,
          .observe = Observe,
          .describe = Describe};
}

namespace verbs {

// Fails only while an interstitial is on screen, even if a rewarded video is there as well. The
// message names the command that clears the way.
hm::Status ControlsReachable(Session& s) {
  // An engine assembled without the simulated network (a test's) shows no advert.
  const auto* ads = dynamic_cast<const hm::SimulatedAds*>(s.GetEngine().FindKit<hm::AdsKit>());
  // A rewarded video is the player's own choice and scripts act beside it (a scene change
  // while one plays); the interstitial is the one that covers the game.
  if (ads && ads->InterstitialOnScreen())
    return hm::Status::Fail("an interstitial advert covers the screen (ads close ends it)");
  return {};
}

}  // namespace verbs

}  // namespace hollowmere
