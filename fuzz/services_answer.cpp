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
  std::string error;
  if (auto s = hm::ReadSignIn(body, error)) {
    if (!error.empty() || s->token.size() != 64 || s->player.size() > 64) std::abort();
    if (s->token.find_first_not_of("0123456789abcdef") != std::string::npos) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  error.clear();
  if (hm::ReadSubmit(body, error)) {
    if (!error.empty()) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  error.clear();
  if (auto boards = hm::ReadBoards(body, error)) {
    if (!error.empty() || boards->size() > 64) std::abort();
    for (const auto& b : *boards)
      if (b.name.size() > 64 || b.top.size() > 100) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
