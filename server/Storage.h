// Where the leaderboard service keeps its players and scores: one interface, an
// embedded SQLite file (one server) or a PostgreSQL database that any number of
// servers share. Every implementation ranks a player without reading every row
// (see RankTree.h) and migrates its schema at open, under a lock, so servers
// started together do not race.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hollowmere {

// The storage cannot answer now (its database is down, busy past a bound, or failed):
// nothing of the call was kept, and the same call may succeed later.
class StorageUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A player's place on one leaderboard: the best score and 1 + the players ahead
// (a higher best, or the same best reached earlier).
struct Standing {
  std::int64_t best = 0;
  std::int64_t rank = 0;
  bool operator==(const Standing&) const = default;
};

struct TopEntry {
  std::int64_t player = 0;
  std::int64_t score = 0;
  bool operator==(const TopEntry&) const = default;
};

struct BoardView {
  std::vector<TopEntry> top;      // best first, `count` at most
  std::optional<Standing> you;    // the asking player's, when it has a score there
};

// Where an entry stands on its board: a higher score first, then the earlier arrival.
// Unique on a board, so a page that ends at one names where the next begins.
struct BoardKey {
  std::int64_t score = 0;
  std::int64_t reached = 0;
  bool operator==(const BoardKey&) const = default;
};

struct RankedEntry {
  std::int64_t rank = 0;
  std::int64_t player = 0;
  std::int64_t score = 0;
  BoardKey key;
  bool operator==(const RankedEntry&) const = default;
};

// A player with the entries just above and below it, best first, itself among them.
struct Neighbourhood {
  std::optional<Standing> you;  // none (and no entries) when it has no score there
  std::vector<RankedEntry> entries;
};

// Who holds a token, and until when it may be used (unix seconds, UTC).
struct TokenHolder {
  std::int64_t player = 0;
  std::optional<std::int64_t> expires;  // none: a token handed out before tokens expired
  bool operator==(const TokenHolder&) const = default;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // A new player known by this token digest, the token usable until `expires` (unix
  // seconds; none: for good); its id, unique across every server on the same database.
  virtual std::int64_t AddPlayer(const std::string& tokenDigest, std::optional<std::int64_t> expires = std::nullopt) = 0;
  virtual std::optional<std::int64_t> PlayerOf(const std::string& tokenDigest) = 0;
  // The holder of a player's current token, with its expiry.
  virtual std::optional<TokenHolder> HolderOf(const std::string& tokenDigest) = 0;
  // Gives the player holding `presented` (its current token, or the one its last renewal
  // replaced, whose answer may have been lost) the token `renewed` until `expires`; the
  // token it held stops working. The player, none when nobody holds `presented`.
  virtual std::optional<std::int64_t> Renew(const std::string& presented, const std::string& renewed,
                                            std::int64_t expires) = 0;

  // Keeps `score` on `board`, and on each of `alsoOn`, where it beats the player's
  // best there (one transaction; two submissions at once keep the higher); the
  // standing on `board` after.
  virtual Standing Submit(const std::string& board, std::int64_t player, std::int64_t score,
                          const std::vector<std::string>& alsoOn = {}) = 0;

  // The board's first `count` entries and, when `player` is given and has a score
  // there, its standing; read together.
  virtual BoardView View(const std::string& board, std::optional<std::int64_t> player, int count) = 0;
  // `count` entries from the board's start or right after `after` (which need not be an
  // entry's any more), with their ranks; read together.
  virtual std::vector<RankedEntry> Page(const std::string& board, std::optional<BoardKey> after, int count) = 0;
  // The player's standing with up to `each` entries above it and `each` below; read together.
  virtual Neighbourhood Around(const std::string& board, std::int64_t player, int each) = 0;

  // Where the scores are kept, for the server's start line: a file, or the database
  // URL without its password.
  virtual std::string Where() const = 0;

  // How many calls it serves at once (the rest wait for one of them).
  virtual int Concurrency() const = 0;

  // What an operator does (hollowmere-serve admin), each in one transaction:
  // The boards that hold scores, with how many each.
  virtual std::vector<std::pair<std::string, std::int64_t>> Boards() = 0;
  // Removes the player (its token with it) and its scores, the ranks of the others
  // kept right; false when there is no such player.
  virtual bool RemovePlayer(std::int64_t player) = 0;
  // Removes every player that never kept a score (sign-ins nobody went on with); how many.
  virtual std::int64_t RemovePlayersWithoutScores() = 0;
  // Empties the board; how many scores it held.
  virtual std::int64_t ResetBoard(const std::string& board) = 0;
  // The whole board in rank order, best first: `each` gets each entry, its rank its place.
  virtual void Export(const std::string& board, const std::function<void(const TopEntry&)>& each) = 0;
};

// postgresql:// and postgres:// URLs name a PostgreSQL database.
bool IsPostgresUrl(std::string_view where);

// Opens the storage `where` names (a PostgreSQL URL, else a SQLite file made when
// absent) and brings its schema to the current version. Throws std::runtime_error,
// naming `where` and the reason, when it cannot. `callTime`: how long a call may wait on
// a PostgreSQL database in all before it fails as unavailable.
std::unique_ptr<Storage> OpenStorage(const std::string& where,
                                     std::chrono::milliseconds callTime = std::chrono::seconds(5));

// The schema version this build writes; an older database is migrated up to it, a
// newer one refused.
inline constexpr int kSchemaVersion = 4;

}  // namespace hollowmere
