// What just happened to the player, said as a game would say it: a fall with the lives
// left and the advert on screen, a revive, a checkpoint reached, coins and lives paid by a
// video, a purchase. Read from what the game keeps (the save store, the level's buttons
// hidden while the character is down, the ads on screen), never from the components' own
// texts, which the console quotes elsewhere as they are.
#pragma once

#include <functional>
#include <string>

namespace hollowmere {

class Session;

struct StoryMoment {
  int lives = 0, coins = 0, cups = 0, owned = 0;
  bool fallen = false;        // the level hides its controls while the character is down
  bool interstitial = false;  // an interstitial on screen
  bool rewarded = false;      // a rewarded video on screen
  int scene = -1;
};

StoryMoment TakeStoryMoment(Session& session);

// The lines from one moment to the next, "" when nothing a player would hear of happened.
std::string TellStory(const StoryMoment& before, const StoryMoment& after);

// Each call tells what happened since the last (the first, since it was made).
std::function<std::string()> MakeStoryTeller(Session& session);

}  // namespace hollowmere
