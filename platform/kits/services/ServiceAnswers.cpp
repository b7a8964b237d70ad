#include "kits/services/ServiceAnswers.h"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

namespace hm {

namespace {

using nlohmann::json;

// More than a screen can show, and more than the service ever sends (it sends at
// most 100 entries a board): an answer past these is not the service's.
constexpr std::size_t kMaxBoards = 64;
constexpr std::size_t kMaxTopEntries = 100;

// A 64-bit integer member, or none when it is absent, not an integer or out of range.
std::optional<std::int64_t> Int64(const json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  // The parser stores non-negative integers as unsigned, and is_number_integer is true for those
  // too, so this test comes first: 9223372036854775808 is refused here instead of turning negative
  // in the cast.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

// The limit counts bytes, not characters. A longer text is refused rather than cut, and an empty
// one passes.
std::optional<std::string> Text(const json& j, const char* key, std::size_t maxLength) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  std::string s = it->get<std::string>();
  if (s.size() > maxLength) return std::nullopt;
  return s;
}

// Exactly 64 lowercase hex digits, so a token that passes brings no space or line break into the
// request header.
bool IsToken(const std::string& t) {
  if (t.size() != 64) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The leaderboards of a screen answer, or none when it is not one.
std::optional<std::vector<LeaderboardView>> ParseBoards(const json& answer) {
  const auto list = answer.find("leaderboards");
  if (list == answer.end() || !list->is_array() || list->size() > kMaxBoards) return std::nullopt;
  std::vector<LeaderboardView> boards;
  for (const json& b : *list) {
    if (!b.is_object()) return std::nullopt;
    LeaderboardView view;
    auto name = Text(b, "name", 64);
    const auto top = b.find("top");
    if (!name || top == b.end() || !top->is_array() || top->size() > kMaxTopEntries) return std::nullopt;
    view.name = std::move(*name);
    for (const json& e : *top) {
      if (!e.is_object()) return std::nullopt;
      auto rank = Int64(e, "rank");
      auto score = Int64(e, "score");
      auto player = Text(e, "player", 64);
      if (!rank || !score || !player) return std::nullopt;
      view.top.push_back({*rank, std::move(*player), *score});
    }
    // A board without a "you" object is one the player is not ranked on. An object lacking either
    // number refuses the whole answer, so `ranked` never goes with a missing best or rank.
    if (const auto you = b.find("you"); you != b.end() && you->is_object()) {
      auto best = Int64(*you, "best");
      auto rank = Int64(*you, "rank");
      if (!best || !rank) return std::nullopt;
      view.ranked = true;
      view.best = *best;
      view.rank = *rank;
    }
    boards.push_back(std::move(view));
  }
  return boards;
}

// The answer as a JSON record, or why not.
Result<json> Record(std::string_view body) {
  json answer = json::parse(body, nullptr, false);
  if (!answer.is_object()) return Status::Fail("the service's answer is not a JSON record");
  return answer;
}

}  // namespace

Result<SignInAnswer> ReadSignIn(std::string_view body) {
  const Result<json> answer = Record(body);
  if (!answer) return answer.GetStatus();
  auto token = Text(*answer, "token", 64);
  auto player = Text(*answer, "player", 64);
  if (!token || !IsToken(*token) || !player) return Status::Fail("the service's answer holds no sign-in");
  // An expiry that is not a 64-bit whole number is not one: the token is then renewed
  // only once the service refuses it.
  return SignInAnswer{std::move(*player), std::move(*token), Int64(*answer, "expires")};
}

Result<SubmitAnswer> ReadSubmit(std::string_view body) {
  const Result<json> answer = Record(body);
  if (!answer) return answer.GetStatus();
  const auto best = Int64(*answer, "best");
  const auto rank = Int64(*answer, "rank");
  if (!best || !rank) return Status::Fail("the service's answer holds no best and rank");
  return SubmitAnswer{*best, *rank};
}

Result<std::vector<LeaderboardView>> ReadBoards(std::string_view body) {
  const Result<json> answer = Record(body);
  if (!answer) return answer.GetStatus();
  std::optional<std::vector<LeaderboardView>> boards = ParseBoards(*answer);
  if (!boards) return Status::Fail("the service's answer holds no leaderboards");
  return std::move(*boards);
}

}  // namespace hm
