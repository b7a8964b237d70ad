#include "LeaderboardServer.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Sha256.h"
#include "Storage.h"

namespace hollowmere {

using nlohmann::json;

namespace {

std::string PlayerName(std::int64_t id) { return "Player " + std::to_string(id); }

// What a refusal says while the database cannot answer: the client may try again.
constexpr const char* kDatabaseDown = ": the leaderboard database is unavailable, try again shortly";

}  // namespace

bool IsLeaderboardName(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

std::string ReadLeaderboardNames(const std::filesystem::path& file, std::vector<std::string>& names) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return file.string() + ": cannot be read";
  std::ostringstream text;
  text << in.rdbuf();
  const json j = json::parse(text.str(), nullptr, false);
  const auto list = j.is_object() ? j.find("leaderboards") : j.end();
  if (!j.is_object() || list == j.end() || !list->is_array())
    return file.string() + ": expected {\"leaderboards\": [names]}";
  names.clear();
  for (const json& n : *list) {
    if (!n.is_string() || !IsLeaderboardName(n.get<std::string>()))
      return file.string() + ": a leaderboard name is 1 to 64 letters, digits, '_', '-' or '.'";
    if (std::find(names.begin(), names.end(), n.get<std::string>()) != names.end())
      return file.string() + ": leaderboard \"" + n.get<std::string>() + "\" is named twice";
    names.push_back(n.get<std::string>());
  }
  return {};
}

namespace {

ServiceReply Answer(int status, const json& body) { return {status, body.dump()}; }

ServiceReply Refuse(int status, const std::string& why) { return Answer(status, {{"error", why}}); }

bool IsToken(std::string_view t) {
  return t.size() == 64 && std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The body as JSON, discarded when it is not JSON or when its record names a member
// twice: which of the two would count is the reader's guess, so neither does.
json ParseBody(std::string_view text) {
  std::set<std::string> members;
  bool twice = false;
  json body = json::parse(
      text,
      [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key && parsed.is_string() &&
            !members.insert(parsed.get<std::string>()).second)
          twice = true;
        return true;
      },
      false);
  return twice ? json(json::value_t::discarded) : body;
}

// The token of an "Authorization: Bearer <token>" header: none when the header is
// absent, `bad` when it is there but not a token.
std::optional<std::string> BearerToken(const std::optional<std::string>& header, bool& bad) {
  bad = false;
  if (!header) return std::nullopt;
  const std::string& value = *header;
  constexpr std::string_view prefix = "Bearer ";
  if (value.size() <= prefix.size() || value.compare(0, prefix.size(), prefix) != 0 ||
      !IsToken(std::string_view(value).substr(prefix.size()))) {
    bad = true;
    return std::nullopt;
  }
  return value.substr(prefix.size());
}

}  // namespace

std::optional<Submission> ReadSubmission(std::string_view text, std::string& why) {
  const json body = ParseBody(text);
  if (!body.is_object() || body.size() != 2 || !body.contains("leaderboard") || !body.contains("score")) {
    why = "the body is {\"leaderboard\": name, \"score\": integer}, each once, and nothing else";
    return std::nullopt;
  }
  const json& name = body["leaderboard"];
  const json& score = body["score"];
  if (!name.is_string() || !IsLeaderboardName(name.get<std::string>())) {
    why = "leaderboard is a name of 1 to 64 letters, digits, '_', '-' or '.'";
    return std::nullopt;
  }
  // A best checkpoint is never below 0, and a 64-bit score ends at 2^63 - 1.
  if (!score.is_number_integer() || (score.is_number_unsigned() ? score.get<std::uint64_t>() > std::uint64_t{INT64_MAX}
                                                                : score.get<std::int64_t>() < 0)) {
    why = "score is a whole number from 0 to 9223372036854775807";
    return std::nullopt;
  }
  return Submission{name.get<std::string>(), score.get<std::int64_t>()};
}

LeaderboardServer::LeaderboardServer(const LeaderboardService& service)
    : service_(service), store_(OpenStorage(service.database, std::chrono::milliseconds(static_cast<long long>(service.databaseSeconds * 1000)))) {
  service_.topEntries = std::clamp(service_.topEntries, 1, 100);
}

LeaderboardServer::~LeaderboardServer() = default;

std::string LeaderboardServer::Where() const { return store_->Where(); }

int LeaderboardServer::Concurrency() const { return store_->Concurrency(); }

ServiceReply LeaderboardServer::SignIn() {
  const auto token = RandomHex(32);
  if (!token) return Refuse(503, "the service cannot sign players in now");
  std::int64_t id = 0;
  try {
    id = store_->AddPlayer(Sha256Hex(*token));
  } catch (const std::exception&) {
    return Refuse(503, std::string("the service cannot sign players in now") + kDatabaseDown);
  }
  return Answer(201, {{"player", PlayerName(id)}, {"token", *token}});
}

ServiceReply LeaderboardServer::SubmitScore(const std::optional<std::string>& authorization, std::string_view text) {
  bool badHeader = false;
  const auto token = BearerToken(authorization, badHeader);
  if (!token) return Refuse(401, "a submission carries the player's token (Authorization: Bearer)");
  std::string why;
  const auto submission = ReadSubmission(text, why);
  if (!submission) return Refuse(400, why);
  const std::string& board = submission->leaderboard;
  const std::vector<std::string>& boards = service_.leaderboards;
  if (std::find(boards.begin(), boards.end(), board) == boards.end())
    return Refuse(404, "there is no leaderboard of that name");
  try {
    const auto player = store_->PlayerOf(Sha256Hex(*token));
    if (!player) return Refuse(401, "the token is not a player's");
    const Standing after = store_->Submit(board, *player, submission->score);
    return Answer(200, {{"leaderboard", board}, {"best", after.best}, {"rank", after.rank}});
  } catch (const std::exception&) {
    return Refuse(503, std::string("the score could not be stored") + kDatabaseDown);
  }
}

ServiceReply LeaderboardServer::Leaderboards(const std::optional<std::string>& authorization) {
  bool badHeader = false;
  const auto token = BearerToken(authorization, badHeader);
  if (badHeader) return Refuse(401, "the Authorization header is not \"Bearer\" and a token");
  try {
    std::optional<std::int64_t> player;
    if (token) {
      player = store_->PlayerOf(Sha256Hex(*token));
      if (!player) return Refuse(401, "the token is not a player's");
    }
    json list = json::array();
    for (const std::string& board : service_.leaderboards) {
      const BoardView view = store_->View(board, player, service_.topEntries);
      json entries = json::array();
      std::int64_t rank = 0;
      for (const TopEntry& e : view.top)
        entries.push_back({{"rank", ++rank}, {"player", PlayerName(e.player)}, {"score", e.score}});
      json entry = {{"name", board}, {"top", std::move(entries)}, {"you", nullptr}};
      if (view.you) entry["you"] = {{"best", view.you->best}, {"rank", view.you->rank}};
      list.push_back(std::move(entry));
    }
    return Answer(200, {{"leaderboards", std::move(list)}});
  } catch (const std::exception&) {
    return Refuse(503, std::string("the leaderboards could not be read") + kDatabaseDown);
  }
}

}  // namespace hollowmere
