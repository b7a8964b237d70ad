// Drives the simulated ads network from scripts: `ads ready|notready|close|complete|leave`
// sets what the network has loaded and ends the advert on screen, and `expect ads`
// counts the requests the game made.
#include <limits>

#include "VerbSupport.h"
#include "core/Engine.h"
#include "kits/ads/SimulatedAds.h"

namespace hollowmere {

namespace {

// Fetched anew for each line, so no reference to the kit is held between commands.
hm::SimulatedAds& Ads(Session& s) { return s.GetEngine().InstalledKit<hm::SimulatedAds>(); }

StepResult RunAds(Session& s, const Command& c) {
  hm::SimulatedAds& ads = Ads(s);
  // One word sets both kinds of advert; these verbs give no way to make only one of them ready.
  if (c.text == "ready" || c.text == "notready") {
    ads.SetInterstitialReady(c.text == "ready");
    ads.SetRewardedVideoReady(c.text == "ready");
    return {};
  }
  if (c.text == "close") return ads.CloseInterstitial() ? StepResult{} : verbs::Fail("no interstitial is on screen");
  // Only complete and leave get this far, because the parser's choices admit no other word. A word
  // added there without a branch here would end the rewarded video as leave does.
  return ads.EndRewardedVideo(c.text == "complete") ? StepResult{} : verbs::Fail("no rewarded video is on screen");
}

StepResult RunExpectAds(Session& s, const Command& c) {
  // The last branch stands for rewarded-shown without testing for it, so a new word in
  // AddAdsExpectations needs its own branch or it would compare that count.
  const hm::SimulatedAds::Counts& n = Ads(s).RequestCounts();
  const std::int64_t found = c.text == "initialised"      ? n.initialised
                    : c.text == "asked"          ? n.interstitialAsked
                    : c.text == "shown"          ? n.interstitialShown
                    : c.text == "rewarded-asked" ? n.rewardedAsked
                                                 : n.rewardedShown;
  // The count must match exactly: `expect ads shown 1` with two shown fails with "found 2".
  if (found == static_cast<std::int64_t>(c.number)) return {};
  return verbs::Fail("found " + std::to_string(found));
}

}  // namespace

void AddAdsVerbs(std::vector<Verb>& t) {
  t.push_back({"ads", "ads ready|notready|close|complete|leave",
               [](Args& p, Command&) -> std::string {
                 HM_TRY(p.Count(1));
                 return p.Choice(0, {"ready", "notready", "close", "complete", "leave"});
               },
               nullptr, RunAds});
}

void AddAdsExpectations(std::vector<Verb>& t) {
  t.push_back({"expect ads", "expect ads initialised|asked|shown|rewarded-asked|rewarded-shown N",
               [](Args& p, Command&) -> std::string {
                 HM_TRY(p.Count(2));
                 // These words must stay in step with the chain in RunExpectAds.
                 HM_TRY(p.Choice(0, {"initialised", "asked", "shown", "rewarded-asked", "rewarded-shown"}));
                 return p.Whole(1, "a count", 0, std::numeric_limits<std::int32_t>::max());
               },
               nullptr, RunExpectAds});
}

}  // namespace hollowmere
