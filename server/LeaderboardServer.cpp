#include "LeaderboardServer.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "Sha256.h"

namespace hollowmere {

using nlohmann::json;

// The database: one connection, used by one request at a time (the server's
// handlers run on its worker threads).
class LeaderboardStore {
 public:
  explicit LeaderboardStore(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw std::runtime_error(file.string() + ": cannot open the leaderboard database: " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    // Every answered submission is on disk: a server killed right after answering
    // keeps it.
    Exec("PRAGMA journal_mode=WAL", file);
    Exec("PRAGMA synchronous=FULL", file);
    Exec("CREATE TABLE IF NOT EXISTS players ("
         " id INTEGER PRIMARY KEY,"
         " token_hash TEXT NOT NULL UNIQUE)",
         file);
    Exec("CREATE TABLE IF NOT EXISTS scores ("
         " leaderboard TEXT NOT NULL,"
         " player INTEGER NOT NULL REFERENCES players(id),"
         " score INTEGER NOT NULL,"
         " reached INTEGER NOT NULL,"  // order of arrival: the earlier of two equal scores ranks first
         " PRIMARY KEY (leaderboard, player))",
         file);
    Exec("CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (leaderboard, score DESC, reached)", file);
  }
  ~LeaderboardStore() { sqlite3_close(db_); }
  LeaderboardStore(const LeaderboardStore&) = delete;
  LeaderboardStore& operator=(const LeaderboardStore&) = delete;

  std::mutex mutex;

  // A new player for this token's hash; its id.
  std::int64_t AddPlayer(const std::string& tokenHash) {
    Statement s(db_, "INSERT INTO players (token_hash) VALUES (?)");
    s.Text(1, tokenHash);
    s.Done();
    return sqlite3_last_insert_rowid(db_);
  }

  std::optional<std::int64_t> PlayerOf(const std::string& tokenHash) {
    Statement s(db_, "SELECT id FROM players WHERE token_hash = ?");
    s.Text(1, tokenHash);
    if (!s.Row()) return std::nullopt;
    return s.Int(0);
  }

  // Keeps `score` when it beats the player's best on this leaderboard; the best after.
  std::int64_t Submit(const std::string& board, std::int64_t player, std::int64_t score) {
    Statement s(db_,
                "INSERT INTO scores (leaderboard, player, score, reached)"
                " VALUES (?1, ?2, ?3, (SELECT COALESCE(MAX(reached), 0) + 1 FROM scores))"
                " ON CONFLICT (leaderboard, player) DO UPDATE SET score = excluded.score, reached = excluded.reached"
                " WHERE excluded.score > scores.score");
    s.Text(1, board);
    s.Int(2, player);
    s.Int(3, score);
    s.Done();
    return *Best(board, player);
  }

  std::optional<std::int64_t> Best(const std::string& board, std::int64_t player) {
    Statement s(db_, "SELECT score FROM scores WHERE leaderboard = ? AND player = ?");
    s.Text(1, board);
    s.Int(2, player);
    if (!s.Row()) return std::nullopt;
    return s.Int(0);
  }

  // 1 + the players ahead: a higher score, or the same score reached earlier.
  std::int64_t Rank(const std::string& board, std::int64_t player) {
    Statement s(db_,
                "SELECT COUNT(*) + 1 FROM scores o, scores me"
                " WHERE me.leaderboard = ?1 AND me.player = ?2 AND o.leaderboard = ?1"
                " AND (o.score > me.score OR (o.score = me.score AND o.reached < me.reached))");
    s.Text(1, board);
    s.Int(2, player);
    s.Row();
    return s.Int(0);
  }

  json Top(const std::string& board, int count) {
    Statement s(db_, "SELECT player, score FROM scores WHERE leaderboard = ? ORDER BY score DESC, reached LIMIT ?");
    s.Text(1, board);
    s.Int(2, count);
    json top = json::array();
    std::int64_t rank = 0;
    while (s.Row()) top.push_back({{"rank", ++rank}, {"player", PlayerName(s.Int(0))}, {"score", s.Int(1)}});
    return top;
  }

  static std::string PlayerName(std::int64_t id) { return "Player " + std::to_string(id); }

 private:
  class Statement {
   public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
      if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) Fail();
    }
    ~Statement() { sqlite3_finalize(s_); }
    void Text(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    void Int(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); }
    std::int64_t Int(int column) const { return sqlite3_column_int64(s_, column); }
    bool Row() {
      const int rc = sqlite3_step(s_);
      if (rc == SQLITE_ROW) return true;
      if (rc != SQLITE_DONE) Fail();
      return false;
    }
    void Done() {
      if (sqlite3_step(s_) != SQLITE_DONE) Fail();
    }

   private:
    [[noreturn]] void Fail() const { throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_)); }
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
  };

  void Exec(const char* sql, const std::filesystem::path& file) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error(file.string() + ": " + why);
    }
  }

  sqlite3* db_ = nullptr;
};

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

void Answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void Refuse(httplib::Response& res, int status, const std::string& why) { Answer(res, status, {{"error", why}}); }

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
std::optional<std::string> BearerToken(const httplib::Request& req, bool& bad) {
  bad = false;
  if (!req.has_header("Authorization")) return std::nullopt;
  const std::string value = req.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  if (value.size() <= prefix.size() || value.compare(0, prefix.size(), prefix) != 0 ||
      !IsToken(std::string_view(value).substr(prefix.size()))) {
    bad = true;
    return std::nullopt;
  }
  return value.substr(prefix.size());
}

// Reads the body, keeping at most `limit` bytes: false (and 413 answered) when it is
// longer. A longer body is still read to its end (the server's own limit bounds it),
// so that its rest is not taken for the connection's next request.
bool ReadBody(httplib::Response& res, const httplib::ContentReader& reader, std::size_t limit, std::string& body) {
  bool tooLarge = false;
  const bool whole = reader([&](const char* data, std::size_t n) {
    if (tooLarge || n > limit - body.size()) {
      tooLarge = true;
      body.clear();
    } else {
      body.append(data, n);
    }
    return true;
  });
  if (tooLarge || !whole) {
    Refuse(res, 413, "the request is larger than " + std::to_string(limit) + " bytes");
    return false;
  }
  return true;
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

std::shared_ptr<LeaderboardStore> MountLeaderboardService(httplib::Server& server, const LeaderboardService& service) {
  auto store = std::make_shared<LeaderboardStore>(service.database);
  const std::vector<std::string> boards = service.leaderboards;
  const std::size_t limit = service.maxRequestBytes;
  const int top = std::clamp(service.topEntries, 1, 100);
  std::weak_ptr<LeaderboardStore> weak = store;

  server.Post("/v1/services/players", [weak, limit](const httplib::Request&, httplib::Response& res,
                                                    const httplib::ContentReader& reader) {
    std::string body;
    if (!ReadBody(res, reader, limit, body)) return;
    auto db = weak.lock();
    const auto token = RandomHex(32);
    if (!db || !token) return Refuse(res, 503, "the service cannot sign players in now");
    std::int64_t id = 0;
    try {
      std::lock_guard lock(db->mutex);
      id = db->AddPlayer(Sha256Hex(*token));
    } catch (const std::exception&) {
      return Refuse(res, 503, "the service cannot sign players in now");
    }
    Answer(res, 201, {{"player", LeaderboardStore::PlayerName(id)}, {"token", *token}});
  });

  server.Post("/v1/services/scores", [weak, limit, boards](const httplib::Request& req, httplib::Response& res,
                                                           const httplib::ContentReader& reader) {
    std::string text;
    if (!ReadBody(res, reader, limit, text)) return;
    bool badHeader = false;
    const auto token = BearerToken(req, badHeader);
    if (!token) return Refuse(res, 401, "a submission carries the player's token (Authorization: Bearer)");
    std::string why;
    const auto submission = ReadSubmission(text, why);
    if (!submission) return Refuse(res, 400, why);
    const std::string& board = submission->leaderboard;
    if (std::find(boards.begin(), boards.end(), board) == boards.end())
      return Refuse(res, 404, "there is no leaderboard of that name");
    auto db = weak.lock();
    if (!db) return Refuse(res, 503, "the service is stopping");
    try {
      std::lock_guard lock(db->mutex);
      const auto player = db->PlayerOf(Sha256Hex(*token));
      if (!player) return Refuse(res, 401, "the token is not a player's");
      const std::int64_t best = db->Submit(board, *player, submission->score);
      Answer(res, 200, {{"leaderboard", board}, {"best", best}, {"rank", db->Rank(board, *player)}});
    } catch (const std::exception&) {
      Refuse(res, 503, "the score could not be stored");
    }
  });

  server.Get("/v1/services/leaderboards", [weak, boards, top](const httplib::Request& req, httplib::Response& res) {
    bool badHeader = false;
    const auto token = BearerToken(req, badHeader);
    if (badHeader) return Refuse(res, 401, "the Authorization header is not \"Bearer\" and a token");
    auto db = weak.lock();
    if (!db) return Refuse(res, 503, "the service is stopping");
    try {
      std::lock_guard lock(db->mutex);
      std::optional<std::int64_t> player;
      if (token) {
        player = db->PlayerOf(Sha256Hex(*token));
        if (!player) return Refuse(res, 401, "the token is not a player's");
      }
      json list = json::array();
      for (const std::string& board : boards) {
        json entry = {{"name", board}, {"top", db->Top(board, top)}, {"you", nullptr}};
        if (player)
          if (const auto best = db->Best(board, *player))
            entry["you"] = {{"best", *best}, {"rank", db->Rank(board, *player)}};
        list.push_back(std::move(entry));
      }
      Answer(res, 200, {{"leaderboards", std::move(list)}});
    } catch (const std::exception&) {
      Refuse(res, 503, "the leaderboards could not be read");
    }
  });
  return store;
}

}  // namespace hollowmere
