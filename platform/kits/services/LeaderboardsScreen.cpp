/*
 * Renders the screen's boards, or the problem that replaced them, as one line of text, which
 * OnlineGameServices::Display traces once it has filled both.
 */
#include "kits/services/LeaderboardsScreen.h"

#include "core/Text.h"

namespace hm {

std::string LeaderboardsScreen::Describe() const {
  if (!problem.empty()) return "leaderboards unavailable: " + problem;
  std::string out = "leaderboards";
  bool firstBoard = true;
  for (const LeaderboardView& b : boards) {
    out += firstBoard ? " " : " | ";
    firstBoard = false;
    out += b.name + ":";
    if (b.top.empty()) out += " no scores yet";
    bool first = true;
    for (const auto& e : b.top) {
      out += first ? " " : ", ";
      first = false;
      out += std::to_string(e.rank) + ". " + QuoteText(e.player) + " " + std::to_string(e.score);
    }
    // Separate from the top list: a board without entries still gets this part.
    out += b.ranked ? "; you: best " + std::to_string(b.best) + ", rank " + std::to_string(b.rank) : "; you: no score";
  }
  // An answer without boards reads "leaderboards none"; a failure has returned above.
  if (boards.empty()) out += " none";
  return out;
}

}  // namespace hm
