// A leaderboard service's answer body, read as the game-services kit reads each of
// its three answers: a sign-in, a submission's best and rank, the leaderboards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kits/services/ServiceAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  // Either an answer or a reason, never both and never neither.
  if (const auto s = hm::ReadSignIn(body)) {
    if (!s.Why().empty() || s->token.size() != 64 || s->player.size() > 64) std::abort();
    if (s->token.find_first_not_of("0123456789abcdef") != std::string::npos) std::abort();
  } else if (s.Why().empty()) {
    std::abort();
  }
  if (const auto submit = hm::ReadSubmit(body)) {
    if (!submit.Why().empty()) std::abort();
  } else if (submit.Why().empty()) {
    std::abort();
  }
  if (const auto boards = hm::ReadBoards(body)) {
    if (!boards.Why().empty() || boards->size() > 64) std::abort();
    for (const auto& b : *boards)
      if (b.name.size() > 64 || b.top.size() > 100) std::abort();
  } else if (boards.Why().empty()) {
    std::abort();
  }
  return 0;
}
