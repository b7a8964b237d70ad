// The leaderboard service that `hollowmere serve` hosts beside the configuration:
// anonymous sign-in handing out a token, score submission carrying it, the best
// score per player and leaderboard kept in a Storage (a SQLite file, or PostgreSQL
// shared by many servers), and the leaderboards with the caller's own rank. Endpoints in docs/leaderboard-service.md. It knows nothing of
// HTTP beyond the status of each answer: the server (Serve.cpp) reads the requests
// and hands each operation its header and body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hollowmere {

class Storage;

struct LeaderboardService {
  // The leaderboards the game posts to, from the served folder's leaderboards.json.
  std::vector<std::string> leaderboards;
  // A SQLite file (made when absent) or a postgresql:// URL.
  std::string database;
  std::size_t maxRequestBytes = 4096;  // the longest body an endpoint reads
  int topEntries = 10;
  // How long a request may wait on a PostgreSQL database in all (503 past it).
  double databaseSeconds = 5;
  // How long a token handed out (by a sign-in or a renewal) may be used.
  std::int64_t tokenSeconds = 30 * 86400;
  // The time in seconds since 1970, UTC: when tokens expire and which period boards a
  // score counts on. Empty: the system's clock.
  std::function<std::int64_t()> clock;
};

// The most entries a page of a board holds, and how many when `limit` is not given.
inline constexpr int kMaxPageEntries = 100;
inline constexpr int kPageEntries = 10;
// How many entries above and below a player its neighbourhood shows.
inline constexpr int kNeighbours = 5;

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

// An operation's answer: its HTTP status and JSON body.
struct ServiceReply {
  int status = 200;
  std::string body;
};

// The service's operations, each safe to call from any thread (as many at a time reach
// the database as its storage serves at once). `authorization` is the request's Authorization header, none when absent.
class LeaderboardServer {
 public:
  // Opens (or makes) the database. Throws std::runtime_error naming the database when
  // it cannot be opened.
  explicit LeaderboardServer(const LeaderboardService& service);
  ~LeaderboardServer();
  LeaderboardServer(const LeaderboardServer&) = delete;
  LeaderboardServer& operator=(const LeaderboardServer&) = delete;

  std::size_t MaxRequestBytes() const { return service_.maxRequestBytes; }
  // Where the scores are kept, for the server's start line.
  std::string Where() const;
  // How many operations the storage serves at once: more threads would only wait.
  int Concurrency() const;

  // POST /v1/services/players: a new player and its token (the body is not read).
  ServiceReply SignIn();
  // POST /v1/services/tokens: a new token for the player holding the presented one.
  ServiceReply RenewToken(const std::optional<std::string>& authorization);
  // POST /v1/services/scores.
  ServiceReply SubmitScore(const std::optional<std::string>& authorization, std::string_view body);
  // GET /health on the operators' port: 200 once the database answers, else 503.
  ServiceReply Health();
  // GET /v1/services/leaderboards[?period=P&at=DAY]; `query` is the target's, after '?'.
  ServiceReply Leaderboards(const std::optional<std::string>& authorization, std::string_view query = {});
  // GET /v1/services/leaderboards/NAME[?limit=N&after=CURSOR&period=P&at=DAY]: a page.
  ServiceReply Page(std::string_view leaderboard, std::string_view query);
  // GET /v1/services/leaderboards/NAME/around[?period=P&at=DAY]: the caller and its neighbours.
  ServiceReply Around(std::string_view leaderboard, const std::optional<std::string>& authorization,
                      std::string_view query);

 private:
  std::int64_t Now() const;
  // The player the header's token names, or the refusal to answer instead.
  std::optional<ServiceReply> Caller(const std::optional<std::string>& authorization, bool required,
                                     std::optional<std::int64_t>& player);
  LeaderboardService service_;
  std::unique_ptr<Storage> store_;
};

}  // namespace hollowmere
