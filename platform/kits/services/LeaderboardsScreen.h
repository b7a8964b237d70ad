// The screen of all leaderboards the game-services kit shows, an object of its own
// over the scene while open.
#pragma once

#include <string>
#include <vector>

#include "core/Component.h"
#include "kits/services/ServiceAnswers.h"

namespace hm {

class LeaderboardsScreen : public Component {
 public:
  std::vector<LeaderboardView> boards;
  // What the screen says instead of boards; empty when boards came. Shown, not returned:
  // the screen opens either way.
  std::string problem;
  // "leaderboards BestScore: 1. Player 2 12, 2. Player 1 7; you: best 7, rank 2"
  std::string Describe() const override;
};

}  // namespace hm
