// A score submission's body as the leaderboard service reads it: what it takes is a
// well-formed leaderboard name and a score from 0 up; the rest is refused with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "LeaderboardServer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string why;
  const auto s = hollowmere::ReadSubmission(std::string_view(reinterpret_cast<const char*>(data), size), why);
  if (s) {
    if (!why.empty() || !hollowmere::IsLeaderboardName(s->leaderboard) || s->score < 0) std::abort();
  } else if (why.empty()) {
    std::abort();
  }
  return 0;
}
