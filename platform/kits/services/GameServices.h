// The game-services kit: the player's sign-in and the online leaderboards. Every
// call returns at once; completions run on the main thread on a later frame. A
// failure (offline, no server, refused) stays inside the kit: it is a trace line and
// a completion with false, never an error of the game. One per engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hm {

class GameServices {
 public:
  using Completion = std::function<void(bool ok)>;  // may be empty

  virtual ~GameServices() = default;

  virtual bool IsSignedIn() = 0;
  virtual void SignIn(Completion onComplete) = 0;
  // Posts `score` to the leaderboard named `leaderboard`; the service keeps the best.
  virtual void SubmitScore(std::int64_t score, std::string_view leaderboard, Completion onComplete) = 0;
  // Opens the screen of all leaderboards: top entries, the player's best and rank.
  virtual void ShowLeaderboards() = 0;
};

}  // namespace hm
