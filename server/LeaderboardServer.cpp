/*
 * Turns the parts of a request (Authorization header, body, query) into calls on a Storage, and
 * the results into a status and a JSON body. Helpers check and decode the input first and report a
 * broken rule through `why` or an empty result, so malformed input gets its 4xx reply before the
 * database is asked. Operations that need the player go through Caller, except a renewal, which
 * hands the store the old and the new token hash in one call. An exception from the store becomes
 * a 503, so Caller, which lets exceptions through, has to run inside its callers' try blocks. The
 * settings in service_ are clamped in the constructor and only read afterwards.
 */
#include "LeaderboardServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "BoardPeriods.h"
#include "Sha256.h"
#include "Storage.h"

namespace hollowmere {

using nlohmann::json;

namespace {

// The shown name is computed from the id alone, so id 7 is "Player 7" in each reply that names it.
std::string PlayerName(std::int64_t id) { return "Player " + std::to_string(id); }

// What a refusal says while the database cannot answer: the client may try again.
constexpr const char* kDatabaseDown = ": the leaderboard database is unavailable, try again shortly";

}  // namespace

// The explicit ASCII ranges keep the result independent of the locale, which isalnum would not.
// The length counts bytes: 64 pass, 65 do not.
bool IsLeaderboardName(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

// `names` is cleared once the document's shape is right and then filled as entries pass. After an
// error it may hold the old names or the entries before the bad one, so use it only when the
// returned text is empty. An empty array is a success with no names.
std::string ReadLeaderboardNames(const std::filesystem::path& file, std::vector<std::string>& names) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return file.string() + ": cannot be read";
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions turned off, text that is not JSON gives a discarded value, which is not an
  // object and so ends in the "expected" error below.
  const json j = json::parse(text.str(), nullptr, false);
  const auto list = j.is_object() ? j.find("leaderboards") : j.end();
  if (!j.is_object() || list == j.end() || !list->is_array())
    return file.string() + ": expected {\"leaderboards\": [names]}";
  names.clear();
  for (const json& n : *list) {
    if (!n.is_string() || !IsLeaderboardName(n.get<std::string>()))
      return file.string() + ": a leaderboard name is 1 to 64 letters, digits, '_', '-' or '.'";
    // A linear search keeps the file's order in `names`, which is also the order in which
    // Leaderboards lists the boards.
    if (std::find(names.begin(), names.end(), n.get<std::string>()) != names.end())
      return file.string() + ": leaderboard \"" + n.get<std::string>() + "\" is named twice";
    names.push_back(n.get<std::string>());
  }
  return {};
}

namespace {

ServiceReply Answer(int status, const json& body) { return {status, body.dump()}; }

// Each refusal has the same body, {"error": why}, whatever its status.
ServiceReply Refuse(int status, const std::string& why) { return Answer(status, {{"error", why}}); }

// Upper-case digits are refused, so a token has a single spelling. That matters because the store
// is asked for the hash of the exact text.
bool IsToken(std::string_view t) {
  return t.size() == 64 && std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The body as JSON, discarded when it is not JSON or when its record names a member
// twice: which of the two would count is the reader's guess, so neither does.
json ParseBody(std::string_view text) {
  // The parser keeps a single value per key, so {"leaderboard":"A","score":1,"score":2} would end
  // up with two members and pass the size check in ReadSubmission. Repeats therefore have to be
  // caught while parsing.
  std::set<std::string> members;
  bool twice = false;
  json body = json::parse(
      text,
      [&](int depth, json::parse_event_t event, json& parsed) {
        // Depth 1 is the outermost object's own members; keys of nested objects are not compared.
        // A failed insert means that the key was seen before.
        if (depth == 1 && event == json::parse_event_t::key && parsed.is_string() &&
            !members.insert(parsed.get<std::string>()).second)
          twice = true;
        // Returning true keeps the element; false would drop it from the result.
        return true;
      },
      false);
  return twice ? json(json::value_t::discarded) : body;
}

// The token of an "Authorization: Bearer <token>" header: none when the header is
// absent, `bad` when it is there but not a token.
std::optional<std::string> BearerToken(const std::optional<std::string>& header, bool& bad) {
  // `bad` separates two empty results: without a header a caller may be anonymous, while a
  // malformed header is refused even where no token is required.
  bad = false;
  if (!header) return std::nullopt;
  const std::string& value = *header;
  constexpr std::string_view prefix = "Bearer ";
  // The size test comes first so that substr has something left to take. The match is exact:
  // "bearer" in lower case or a second space makes the header bad.
  if (value.size() <= prefix.size() || value.compare(0, prefix.size(), prefix) != 0 ||
      !IsToken(std::string_view(value).substr(prefix.size()))) {
    bad = true;
    return std::nullopt;
  }
  return value.substr(prefix.size());
}

// Takes both cases, as %-escapes may use either; ReadCursor rules out upper case itself before it
// calls this.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query's parameters (after the '?'), %-escapes and '+' decoded: each of `known` at
// most once and nothing else; none, with `why` set, otherwise.
std::optional<std::map<std::string, std::string>> ReadQuery(std::string_view query,
                                                            const std::vector<std::string_view>& known,
                                                            std::string& why) {
  std::map<std::string, std::string> params;
  // Appends to `out` and returns false at the first broken escape; `out` then holds a partial text
  // that must not be used.
  const auto decode = [](std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        out += ' ';
      } else if (text[i] != '%') {
        out += text[i];
      } else {
        // Both digits must lie inside the text: in "%41" i is 0 and 2 < 3 holds, giving 4 * 16 + 1
        // = 65, 'A'. For "%4" the test fails, high is -1 and the escape is broken.
        const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
        if (low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own ++i passes the '%'.
        i += 2;
      }
    }
    return true;
  };
  while (!query.empty()) {
    // find gives npos, the largest size_t, when no '&' is left, so min turns that into the end of
    // the query. The same trick finds a missing '=' below.
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view part = query.substr(0, end);
    // Drops the part and its '&'. For "limit=5&after=x" end is 7 and 8 characters go; for the last
    // part the min keeps the count within the query.
    query.remove_prefix(std::min(end + 1, query.size()));
    if (part.empty()) continue;
    // Splitting before decoding lets an escaped '&' or '=' be part of a value. Only the first '='
    // splits, and a part without one has an empty value.
    const std::size_t equals = std::min(part.find('='), part.size());
    std::string name, value;
    if (!decode(part.substr(0, equals), name) ||
        !decode(part.substr(std::min(equals + 1, part.size())), value)) {
      why = "the query has a broken %-escape";
      return std::nullopt;
    }
    // The name is compared after decoding, so "%6Cimit" counts as "limit", also when repeats are
    // looked for.
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      why = "the query takes ";
      for (std::size_t i = 0; i < known.size(); ++i) why += (i ? ", " : "") + std::string(known[i]);
      // Named back in printable ASCII only: the answer is JSON, and the name any bytes.
      std::string shown = name.substr(0, 64);
      // dump() throws on a string that is not UTF-8, and this refusal is made outside the
      // operations' try blocks. Where char is signed, bytes from 0x80 up are negative and caught
      // by the first test; where it is unsigned, by the second.
      for (char& c : shown)
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') c = '?';
      why += ", not \"" + shown + "\"";
      return std::nullopt;
    }
    // emplace leaves an existing entry alone and reports false, which is how a repeat is noticed.
    if (!params.emplace(name, value).second) {
      why = "the query names " + name + " twice";
      return std::nullopt;
    }
  }
  return params;
}

// Which board of a leaderboard a query names: the all-time one, or the period holding a day.
struct Selection {
  // With Period::All the day has no bearing on the answer's description.
  Period period = Period::All;
  std::chrono::sys_days day;
};

std::optional<Selection> ReadSelection(const std::map<std::string, std::string>& params, std::int64_t now,
                                       std::string& why) {
  // Without `at`, a period board is the one that holds today.
  Selection chosen{Period::All, DayOf(now)};
  // `period` has to be settled before `at` is judged, since a day is accepted only with a daily,
  // weekly or monthly board.
  if (const auto p = params.find("period"); p != params.end()) {
    const auto period = PeriodNamed(p->second);
    if (!period) {
      why = "period is all, daily, weekly or monthly";
      return std::nullopt;
    }
    chosen.period = *period;
  }
  if (const auto at = params.find("at"); at != params.end()) {
    const auto day = ReadDay(at->second);
    if (!day) {
      why = "at is a day of the calendar, YYYY-MM-DD";
      return std::nullopt;
    }
    // Covers both a missing period and an explicit period=all.
    if (chosen.period == Period::All) {
      why = "at names a day of a daily, weekly or monthly board: give period too";
      return std::nullopt;
    }
    chosen.day = *day;
  }
  return chosen;
}

// The members that say which board an answer is of; none for the all-time board.
void DescribeSelection(json& answer, const Selection& chosen) {
  if (chosen.period == Period::All) return;
  answer["period"] = PeriodName(chosen.period);
  answer["from"] = PeriodLabel(chosen.period, chosen.day);
}

// A page's end as a cursor: 32 hex digits, the score's 16 and the arrival's 16. Any
// cursor of that shape names a place on a board, so a made-up one shows no more than
// the board's own pages.
std::string CursorOf(const BoardKey& key) {
  // 32 digits and the closing zero. Zero padding gives both halves a fixed width, so no separator
  // is needed: score 255 and arrival 16 give "00000000000000ff0000000000000010".
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(key.score),
                static_cast<unsigned long long>(key.reached));
  return text;
}

std::optional<BoardKey> ReadCursor(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  // i / 16 is 0 for the first sixteen digits and 1 for the rest. Each digit shifts its half left
  // by 4 bits, so sixteen of them fill 64 bits exactly and none is lost.
  std::uint64_t parts[2] = {0, 0};
  for (std::size_t i = 0; i < 32; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    parts[i / 16] = parts[i / 16] << 4 | static_cast<std::uint64_t>(HexDigit(c));
  }
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Both fields are signed, so a half above 2^63 - 1 is refused instead of being turned into a
  // negative number.
  if (parts[0] > kMax || parts[1] > kMax) return std::nullopt;
  return BoardKey{static_cast<std::int64_t>(parts[0]), static_cast<std::int64_t>(parts[1])};
}

// The ranks come from the store, because a page may start anywhere on the board and its position
// in the list says nothing about its rank.
json EntriesJson(const std::vector<RankedEntry>& entries) {
  json list = json::array();
  for (const RankedEntry& e : entries)
    list.push_back({{"rank", e.rank}, {"player", PlayerName(e.player)}, {"score", e.score}});
  return list;
}

}  // namespace

// Exactly two members and both names present together mean that there are no others. A discarded
// body from ParseBody is not an object and fails at the first test.
std::optional<Submission> ReadSubmission(std::string_view text, std::string& why) {
  const json body = ParseBody(text);
  if (!body.is_object() || body.size() != 2 || !body.contains("leaderboard") || !body.contains("score")) {
    why = "the body is {\"leaderboard\": name, \"score\": integer}, each once, and nothing else";
    return std::nullopt;
  }
  const json& name = body["leaderboard"];
  // The parser stores -1 as signed and 5 as unsigned, so each kind is tested against the bound it
  // can break. 5.0 and 1e3 are floating point and refused, as is a number too large for 64 bits,
  // which the parser also reads as floating point.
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
  // At least one entry and at most 100 are asked of the store, whatever the settings say.
  service_.topEntries = std::clamp(service_.topEntries, 1, 100);
  // From one second to 3650 days. The positive lower bound is also what lets ExpiryFrom subtract
  // the lifetime from the 64-bit maximum without overflow.
  service_.tokenSeconds = std::clamp<std::int64_t>(service_.tokenSeconds, 1, std::int64_t{3650} * 86400);
}

// Defined here because the header only declares Storage, and destroying the unique_ptr needs the
// complete type.
LeaderboardServer::~LeaderboardServer() = default;

std::string LeaderboardServer::Where() const { return store_->Where(); }

int LeaderboardServer::Concurrency() const { return store_->Concurrency(); }

// Tokens' expiry and the choice of period boards both read the time here, so a clock given in the
// settings moves them together.
std::int64_t LeaderboardServer::Now() const {
  if (service_.clock) return service_.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

ServiceReply LeaderboardServer::Health() {
  try {
    store_->PlayerOf("");  // one round trip to the database, on its index
    return Answer(200, {{"status", "ready"}});
  } catch (const std::exception&) {
    return Answer(503, {{"status", std::string("not ready") + kDatabaseDown}});
  }
}

namespace {

// When a token handed out now stops working; never past the end of 64 bits.
std::int64_t ExpiryFrom(std::int64_t now, std::int64_t lifetime) {
  // Compares before adding, since signed overflow is undefined. With a lifetime of 100, a time up
  // to the maximum minus 100 is added to as usual; a later one gives the maximum.
  return now > std::numeric_limits<std::int64_t>::max() - lifetime ? std::numeric_limits<std::int64_t>::max()
                                                                   : now + lifetime;
}

constexpr const char* kExpired = "the token has expired: renew it (POST /v1/services/tokens)";

}  // namespace

// The store receives only the token's SHA-256. The token itself goes out in this reply alone, so a
// client that loses it cannot get it again from here.
ServiceReply LeaderboardServer::SignIn() {
  const auto token = RandomHex(32);
  if (!token) return Refuse(503, "the service cannot sign players in now");
  const std::int64_t expires = ExpiryFrom(Now(), service_.tokenSeconds);
  std::int64_t id = 0;
  try {
    id = store_->AddPlayer(Sha256Hex(*token), expires);
  } catch (const std::exception&) {
    return Refuse(503, std::string("the service cannot sign players in now") + kDatabaseDown);
  }
  return Answer(201, {{"player", PlayerName(id)}, {"token", *token}, {"expires", expires}});
}

// Does not go through Caller, which would refuse an expired token: such a token is exactly what
// kExpired tells the client to renew. Here the header is checked for shape and the store decides
// whether the token is a player's.
ServiceReply LeaderboardServer::RenewToken(const std::optional<std::string>& authorization) {
  bool badHeader = false;
  const auto presented = BearerToken(authorization, badHeader);
  if (!presented) return Refuse(401, "a renewal carries the player's token (Authorization: Bearer)");
  const auto token = RandomHex(32);
  if (!token) return Refuse(503, "the service cannot renew tokens now");
  const std::int64_t expires = ExpiryFrom(Now(), service_.tokenSeconds);
  try {
    // Both hashes go in one call, so this method has no step in between where the old token is
    // looked up but the new one is not yet stored.
    const auto player = store_->Renew(Sha256Hex(*presented), Sha256Hex(*token), expires);
    if (!player) return Refuse(401, "the token is not a player's");
    return Answer(200, {{"player", PlayerName(*player)}, {"token", *token}, {"expires", expires}});
  } catch (const std::exception&) {
    return Refuse(503, std::string("the token could not be renewed") + kDatabaseDown);
  }
}

// An empty result means go on, a reply means send it and stop. After an empty result `player` is
// set if a token was presented; with `required` true it is therefore set, and callers may
// dereference it.
std::optional<ServiceReply> LeaderboardServer::Caller(const std::optional<std::string>& authorization, bool required,
                                                      std::optional<std::int64_t>& player) {
  bool badHeader = false;
  const auto token = BearerToken(authorization, badHeader);
  if (badHeader) return Refuse(401, "the Authorization header is not \"Bearer\" and a token");
  if (!token) {
    if (required) return Refuse(401, "this request carries the player's token (Authorization: Bearer)");
    return std::nullopt;
  }
  const auto holder = store_->HolderOf(Sha256Hex(*token));
  if (!holder) return Refuse(401, "the token is not a player's");
  // The second of expiry itself is already too late: with expires 1000, a request at 999 passes
  // and one at 1000 is refused. A holder without an expiry is not refused on time.
  if (holder->expires && Now() >= *holder->expires) return Refuse(401, kExpired);
  player = holder->player;
  return std::nullopt;
}

// Checks run from cheap to costly: header shape (401), body (400), board name (404), and only then
// the database. A request with several faults is answered for the first of these.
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
    std::optional<std::int64_t> player;
    if (auto refused = Caller(authorization, true, player)) return *refused;
    // The score counts on the all-time board and on the day's, the week's and the month's.
    const Standing after = store_->Submit(board, *player, submission->score, PeriodBoardsOf(board, DayOf(Now())));
    // `best` and `rank` are the standing the store returns, so `best` may differ from the score
    // just sent.
    return Answer(200, {{"leaderboard", board}, {"best", after.best}, {"rank", after.rank}});
  } catch (const std::exception&) {
    return Refuse(503, std::string("the score could not be stored") + kDatabaseDown);
  }
}

ServiceReply LeaderboardServer::Leaderboards(const std::optional<std::string>& authorization, std::string_view query) {
  std::string why;
  const auto params = ReadQuery(query, {"period", "at"}, why);
  // When ReadQuery fails, ReadSelection is not called and `why` keeps the query's error; otherwise
  // it holds the selection's. One test of `chosen` thus covers both, and also proves that params
  // is set.
  const auto chosen = params ? ReadSelection(*params, Now(), why) : std::nullopt;
  if (!chosen) return Refuse(400, why);
  try {
    std::optional<std::int64_t> player;
    if (auto refused = Caller(authorization, false, player)) return *refused;
    json list = json::array();
    for (const std::string& board : service_.leaderboards) {
      // One store call per leaderboard, so the cost of this operation grows with the configured
      // list.
      const BoardView view = store_->View(PeriodBoard(board, chosen->period, chosen->day), player, service_.topEntries);
      json entries = json::array();
      // Ranks are counted from the order of view.top, starting at 1, so equal scores still get
      // different numbers here.
      std::int64_t rank = 0;
      for (const TopEntry& e : view.top)
        entries.push_back({{"rank", ++rank}, {"player", PlayerName(e.player)}, {"score", e.score}});
      json entry = {{"name", board}};
      DescribeSelection(entry, *chosen);
      entry["top"] = std::move(entries);
      // The member is present even without a standing, as null, so clients can read it
      // unconditionally.
      entry["you"] = nullptr;
      if (view.you) entry["you"] = {{"best", view.you->best}, {"rank", view.you->rank}};
      list.push_back(std::move(entry));
    }
    return Answer(200, {{"leaderboards", std::move(list)}});
  } catch (const std::exception&) {
    return Refuse(503, std::string("the leaderboards could not be read") + kDatabaseDown);
  }
}

// Takes no token: a page is the same for each caller and has no "you" member.
ServiceReply LeaderboardServer::Page(std::string_view leaderboard, std::string_view query) {
  const std::vector<std::string>& boards = service_.leaderboards;
  if (std::find(boards.begin(), boards.end(), leaderboard) == boards.end())
    return Refuse(404, "there is no leaderboard of that name");
  std::string why;
  const auto params = ReadQuery(query, {"limit", "after", "period", "at"}, why);
  const auto chosen = params ? ReadSelection(*params, Now(), why) : std::nullopt;
  if (!chosen) return Refuse(400, why);
  int limit = kPageEntries;
  if (const auto l = params->find("limit"); l != params->end()) {
    const std::string& v = l->second;
    // The length and digit tests must stay ahead of stoi, which throws on text without digits or
    // out of range. "007" passes as 7; "0", "101" and "1000" are refused.
    if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1 ||
        std::stoi(v) > kMaxPageEntries)
      return Refuse(400, "limit is a whole number from 1 to " + std::to_string(kMaxPageEntries));
    limit = std::stoi(v);
  }
  std::optional<BoardKey> after;
  if (const auto a = params->find("after"); a != params->end()) {
    after = ReadCursor(a->second);
    if (!after) return Refuse(400, "after is the next of a page this service gave");
  }
  try {
    const std::string board(leaderboard);
    // One more than asked tells whether a page follows.
    std::vector<RankedEntry> page = store_->Page(PeriodBoard(board, chosen->period, chosen->day), after, limit + 1);
    json next = nullptr;
    // With limit 10 the store is asked for 11. If 11 come back, the extra one is dropped and
    // `next` is the key of the tenth, so the following page starts after the last entry shown.
    // With 10 or fewer, `next` stays null. As limit is at least 1, the page is not empty when
    // back() is read.
    if (page.size() > static_cast<std::size_t>(limit)) {
      page.resize(static_cast<std::size_t>(limit));
      next = CursorOf(page.back().key);
    }
    json answer = {{"name", board}};
    DescribeSelection(answer, *chosen);
    answer["entries"] = EntriesJson(page);
    answer["next"] = std::move(next);
    return Answer(200, answer);
  } catch (const std::exception&) {
    return Refuse(503, std::string("the leaderboard could not be read") + kDatabaseDown);
  }
}

ServiceReply LeaderboardServer::Around(std::string_view leaderboard, const std::optional<std::string>& authorization,
                                       std::string_view query) {
  const std::vector<std::string>& boards = service_.leaderboards;
  if (std::find(boards.begin(), boards.end(), leaderboard) == boards.end())
    return Refuse(404, "there is no leaderboard of that name");
  std::string why;
  const auto params = ReadQuery(query, {"period", "at"}, why);
  const auto chosen = params ? ReadSelection(*params, Now(), why) : std::nullopt;
  if (!chosen) return Refuse(400, why);
  try {
    std::optional<std::int64_t> player;
    // A token is required, since the player is the centre of the answer; this makes *player valid
    // in the call below.
    if (auto refused = Caller(authorization, true, player)) return *refused;
    const std::string board(leaderboard);
    const Neighbourhood around = store_->Around(PeriodBoard(board, chosen->period, chosen->day), *player, kNeighbours);
    json answer = {{"name", board}};
    DescribeSelection(answer, *chosen);
    answer["entries"] = EntriesJson(around.entries);
    answer["you"] = nullptr;
    if (around.you) answer["you"] = {{"best", around.you->best}, {"rank", around.you->rank}};
    return Answer(200, answer);
  } catch (const std::exception&) {
    return Refuse(503, std::string("the leaderboard could not be read") + kDatabaseDown);
  }
}

}  // namespace hollowmere
