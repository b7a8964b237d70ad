// The leaderboard service's three answers as the game-services kit reads them (the
// protocol is in docs/leaderboard-service.md): a sign-in, a submission's best and
// rank, the leaderboards. Each gives none, with `error` saying why, when the body is
// not such an answer, whatever it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Status.h"

namespace hm {

// One leaderboard as the screen shows it.
struct LeaderboardView {
  struct Entry {
    std::int64_t rank = 0;
    std::string player;
    std::int64_t score = 0;
  };
  std::string name;
  std::vector<Entry> top;
  bool ranked = false;  // the player has a score here
  std::int64_t best = 0, rank = 0;
};

struct SignInAnswer {
  std::string player, token;
  std::optional<std::int64_t> expires;  // when the token stops working (seconds since 1970, UTC), if said
};
struct SubmitAnswer {
  std::int64_t best = 0, rank = 0;
};

// Also the shape of a renewal's answer, and of the sign-in the kit keeps in its player file.
Result<SignInAnswer> ReadSignIn(std::string_view body);
Result<SubmitAnswer> ReadSubmit(std::string_view body);
Result<std::vector<LeaderboardView>> ReadBoards(std::string_view body);

}  // namespace hm
