// The leaderboard service that `hollowmere serve` hosts beside the configuration:
// anonymous sign-in handing out a token, score submission carrying it, the best
// score per player and leaderboard kept in a Storage (a SQLite file, or PostgreSQL
// shared by many servers), and the leaderboards with the caller's own rank.
// Endpoints in docs/leaderboard-service.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Server;
}

namespace hollowmere {

class Storage;

struct LeaderboardService {
  // The leaderboards the game posts to, from the served folder's leaderboards.json.
  std::vector<std::string> leaderboards;
  // A SQLite file (made when absent) or a postgresql:// URL.
  std::string database;
  std::size_t maxRequestBytes = 4096;
  int topEntries = 10;
};

// 1 to 64 ASCII letters, digits, '_', '-' or '.': what a leaderboard may be called.
bool IsLeaderboardName(std::string_view name);

// A score submission's body: {"leaderboard": name, "score": whole number}, each member
// once and nothing else, the name as IsLeaderboardName allows and the score from 0 to
// 2^63 - 1. None, with `why` (the rule broken) set, for anything else.
struct Submission {
  std::string leaderboard;
  std::int64_t score = 0;
};
std::optional<Submission> ReadSubmission(std::string_view body, std::string& why);

// Reads DIR/leaderboards.json: {"leaderboards": ["BestScore"]}. Returns an error text
// naming the file and what is wrong, empty on success.
std::string ReadLeaderboardNames(const std::filesystem::path& file, std::vector<std::string>& names);

// Opens the database and mounts the endpoints on `server`. The returned storage must
// outlive the server's handling of requests. Throws std::runtime_error (naming the
// database) when it cannot be opened.
std::shared_ptr<Storage> MountLeaderboardService(httplib::Server& server, const LeaderboardService& service);

}  // namespace hollowmere
