/*
 * Turns polled game state into short sentences for the player. A snapshot is read from the save
 * store, the active scene and the ad kit, and two snapshots are compared field by field. The story
 * teller keeps the last snapshot between calls, so only net changes since then are told.
 */
#include "ConsoleStory.h"

#include "MyGameMAnager.h"
#include "SaveKeys.h"
#include "Session.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "kits/ads/SimulatedAds.h"

namespace hollowmere {

namespace {

std::string Count(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

StoryMoment TakeStoryMoment(Session& session) {
  hm::Engine& engine = session.GetEngine();
  hm::SaveStore& save = engine.Save();
  StoryMoment m;
  // The ledger's defaults: a fresh player has three lives and no coins.
  m.lives = save.ReadInt(keys::Lifes, 3);
  m.coins = save.ReadInt(keys::Coins, 0);
  m.cups = save.ReadInt(keys::Cups, 0);
  // Ids from 64 up are not counted. Any nonzero stored value adds exactly one.
  for (int i = 0; i < 64; ++i)
    if (save.Has(keys::CharacterOwned(i))) m.owned += save.ReadInt(keys::CharacterOwned(i), 0) != 0;
  m.scene = engine.ActiveSceneIndex();
  if (const auto* level = engine.FindFirst<MyGameMAnager>(); level && !level->buttonsToHide.empty()) {
    // Starts true, so the check above must rule out an empty list, which would otherwise read as a
    // fall. One null entry is enough to make it false.
    bool allHidden = true;
    for (const auto& b : level->buttonsToHide) allHidden = allHidden && b && !b->IsActive();
    m.fallen = allHidden;
  }
  if (const auto* ads = dynamic_cast<const hm::SimulatedAds*>(engine.FindKit<hm::AdsKit>())) {
    m.interstitial = ads->InterstitialOnScreen();
    m.rewarded = ads->RewardedVideoOnScreen();
  }
  return m;
}

std::string TellStory(const StoryMoment& before, const StoryMoment& after) {
  std::string out;
  const bool videoEnded = before.rewarded && !after.rewarded;
  // The scene must match, or arriving in a scene whose buttons are already hidden would be told as
  // a fall.
  const bool fell = after.fallen && !before.fallen && after.scene == before.scene;
  const bool advert = after.interstitial && !before.interstitial;
  if (fell) {
    out += "You fell. " + Count(after.lives, "life", "lives") + " left.";
    out += advert ? " An advert is on screen: ads close ends it.\n"
                  : after.interstitial ? " The advert stays until ads close.\n" : "\n";
  } else if (advert) {
    out += "An advert is on screen: ads close ends it.\n";
  }
  if (after.cups > before.cups) out += "Checkpoint " + std::to_string(after.cups) + " reached: your best so far.\n";
  // From 10 to 60 coins as a rewarded video closes gives "The video paid 50 coins (60 in all)."
  if (after.coins > before.coins)
    out += (videoEnded ? "The video paid " : "You got ") + Count(after.coins - before.coins, "coin", "coins") + " (" +
           std::to_string(after.coins) + " in all).\n";
  if (after.coins < before.coins)
    out += (after.owned > before.owned ? "You bought a character for " : "You spent ") +
           Count(before.coins - after.coins, "coin", "coins") + " (" + std::to_string(after.coins) + " left).\n";
  if (after.lives > before.lives)
    out += (videoEnded ? "The video paid " : "You got ") + Count(after.lives - before.lives, "life", "lives") + " (" +
           std::to_string(after.lives) + " in all).\n";
  if (after.lives < before.lives)
    out += "You are back on your feet at the last checkpoint: " + Count(after.lives, "life", "lives") + " left.\n";
  return out;
}

// The session is held by reference and must outlive the returned function. Copies of that function
// each keep their own last snapshot.
std::function<std::string()> MakeStoryTeller(Session& session) {
  return [&session, last = TakeStoryMoment(session)]() mutable {
    StoryMoment now = TakeStoryMoment(session);
    std::string told = TellStory(last, now);
    last = now;
    return told;
  };
}

}  // namespace hollowmere
