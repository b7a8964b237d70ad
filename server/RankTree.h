// The SQL both storages share for ranking without reading every row.
//
// A player's place is the order of the key (hi, lo) = (2^63 - 1 - best, reached):
// a smaller key is ahead. The key's 16 bytes are the levels of a tree of counts:
// rank_counts holds, for each level 1 to 15 and each prefix of that many bytes in
// use, how many players' keys start with it. The players ahead of a key are then,
// at each level, the counts of the prefixes that share its parent and come before
// its own (at most 255 rows each), plus those in its own last 256-wide step, read
// from the scores index (at most 255). So a rank reads at most 15 * 255 + 255 index
// entries, whatever the number of players; a submission that changes a best moves
// the key from one path of the tree to another (at most 30 rows). Ties are the
// common case here (a best checkpoint has few values): the arrival bytes below the
// score keep them as cheap as distinct scores. Triggers keep the counts in the
// same transaction as the row they count, so they are never out of step.
//
// Texts use $1, $2, ... for parameters; SQLite reads them as ?1, ?2 (see ForSqlite).
#pragma once

#include <string>

namespace hollowmere::ranktree {

// Level 1 to 8: the top bytes of hi (lo stored as 0); 9 to 15: all of hi and the top
// bytes of lo. part 0/1 says which, shift how far the key half is shifted.
inline constexpr const char* kLevels =
    "INSERT INTO rank_levels (level, part, shift) VALUES"
    " (1, 0, 56), (2, 0, 48), (3, 0, 40), (4, 0, 32), (5, 0, 24), (6, 0, 16), (7, 0, 8), (8, 0, 0),"
    " (9, 1, 56), (10, 1, 48), (11, 1, 40), (12, 1, 32), (13, 1, 24), (14, 1, 16), (15, 1, 8)";

// The prefix columns (hi, lo) of `row`'s key at level v (a row of rank_levels).
inline std::string PrefixHi(const std::string& row) {
  return "CASE v.part WHEN 0 THEN (9223372036854775807 - " + row + ".score) >> v.shift ELSE 9223372036854775807 - " +
         row + ".score END";
}
inline std::string PrefixLo(const std::string& row) {
  return "CASE v.part WHEN 0 THEN 0 ELSE " + row + ".reached >> v.shift END";
}

// The counts of every row of scores, into an empty rank_counts: how a migration
// (or a bulk load) makes them from the rows alone.
inline std::string RebuildCounts() {
  return "INSERT INTO rank_counts (leaderboard, level, hi, lo, n) SELECT s.leaderboard, v.level, " + PrefixHi("s") +
         ", " + PrefixLo("s") + ", COUNT(*) FROM scores s CROSS JOIN rank_levels v GROUP BY 1, 2, 3, 4";
}

// One level's share of the players ahead: the counts of table `counts` at level v in
// [from, to) of the prefix column `column`, the other column equal to `other`.
inline std::string LevelSum(const std::string& counts, const std::string& column, const std::string& other,
                            const std::string& from, const std::string& to) {
  const std::string fixed = column == "hi" ? "c.lo = " + other : "c.hi = " + other;
  return "(SELECT COALESCE(SUM(c.n), 0) FROM " + counts + " c WHERE c.leaderboard = $1 AND c.level = v.level AND " +
         fixed + " AND c." + column + " >= " + from + " AND c." + column + " < " + to + ")";
}

// How many players on board $1 are ahead of the key (score, reached), two SQL
// expressions. `pending`: also add the not yet folded deltas of rank_pending (the
// PostgreSQL form; see PostgresStorage.cpp), so the sum is exact whatever has been
// folded. Each level's counts are a subquery of their own, run once per level with
// the index, whatever plan a planner would pick for a join.
inline std::string Ahead(const std::string& score, const std::string& reached, bool pending) {
  const std::string hiOf = "(9223372036854775807 - " + score + ")", hiFrom = "(((" + hiOf + " >> v.shift) >> 8) << 8)",
                    hiTo = "(" + hiOf + " >> v.shift)", loFrom = "(((" + reached + " >> v.shift) >> 8) << 8)",
                    loTo = "(" + reached + " >> v.shift)";
  const auto level = [&](const std::string& column, const std::string& other, const std::string& from,
                         const std::string& to) {
    std::string sum = LevelSum("rank_counts", column, other, from, to);
    if (pending) sum += " + " + LevelSum("rank_pending", column, other, from, to);
    return sum;
  };
  return "(SELECT COUNT(*) FROM scores o WHERE o.leaderboard = $1 AND o.score = " + score +
         "    AND o.reached >= ((" + reached + " >> 8) << 8) AND o.reached < " + reached + ")"
         " + (SELECT SUM(" + level("hi", "0", hiFrom, hiTo) + ") FROM rank_levels v WHERE v.part = 0)"
         " + (SELECT SUM(" + level("lo", hiOf, loFrom, loTo) + ") FROM rank_levels v WHERE v.part = 1)";
}

// The best of player $2 on board $1, 1 + the players ahead, and its arrival: one
// statement, none when it has no score there.
inline std::string StandingSql(bool pending) {
  return "SELECT me.score, 1 + " + Ahead("me.score", "me.reached", pending) +
         ", me.reached FROM scores me WHERE me.leaderboard = $1 AND me.player = $2";
}

// 1 + the players on board $1 ahead of the key ($2, $3): the rank of the entry there.
inline std::string RankOfSql(bool pending) { return "SELECT 1 + " + Ahead("$2", "$3", pending); }

// Entries in rank order: from the board's start, and right after the key ($2, $3),
// $4 at most. The two halves after a key (its own score, then the lower ones) each
// read the scores index in its order.
inline constexpr const char* kFirst =
    "SELECT player, score, reached FROM scores WHERE leaderboard = $1 ORDER BY score DESC, reached LIMIT $2";
inline constexpr const char* kAfter =
    "SELECT player, score, reached FROM"
    " (SELECT player, score, reached FROM scores WHERE leaderboard = $1 AND score = $2 AND reached > $3"
    "  ORDER BY reached LIMIT $4) AS tied"
    " UNION ALL SELECT player, score, reached FROM"
    " (SELECT player, score, reached FROM scores WHERE leaderboard = $1 AND score < $2"
    "  ORDER BY score DESC, reached LIMIT $4) AS lower"
    " ORDER BY score DESC, reached LIMIT $4";
// Right before the key ($2, $3), nearest first.
inline constexpr const char* kBefore =
    "SELECT player, score, reached FROM"
    " (SELECT player, score, reached FROM scores WHERE leaderboard = $1 AND score = $2 AND reached < $3"
    "  ORDER BY reached DESC LIMIT $4) AS tied"
    " UNION ALL SELECT player, score, reached FROM"
    " (SELECT player, score, reached FROM scores WHERE leaderboard = $1 AND score > $2"
    "  ORDER BY score, reached DESC LIMIT $4) AS higher"
    " ORDER BY score, reached DESC LIMIT $4";

inline constexpr const char* kTop =
    "SELECT player, score FROM scores WHERE leaderboard = $1 ORDER BY score DESC, reached LIMIT $2";

inline constexpr const char* kPlayerOf = "SELECT id FROM players WHERE token_hash = $1";
inline constexpr const char* kHolderOf = "SELECT id, token_expires FROM players WHERE token_hash = $1";
// The presented token is the current one (it becomes the previous) or the previous one
// (which stays); either way the renewed one is current from now on.
inline constexpr const char* kRenew =
    "UPDATE players SET previous_hash = CASE WHEN token_hash = $1 THEN token_hash ELSE previous_hash END,"
    " token_hash = $2, token_expires = $3 WHERE token_hash = $1 OR previous_hash = $1 RETURNING id";

// Removing a player: first its keys leave the counts of every board it is on, then the
// counts left at zero go, then its scores and itself. No trigger counts a deleted row.
inline const std::string kUncountPlayer =
    "UPDATE rank_counts AS c SET n = c.n - 1 FROM scores s, rank_levels v WHERE s.player = $1"
    " AND c.leaderboard = s.leaderboard AND c.level = v.level AND c.hi = " + PrefixHi("s") + " AND c.lo = " +
    PrefixLo("s");
inline constexpr const char* kDropEmptyCounts =
    "DELETE FROM rank_counts WHERE n = 0 AND leaderboard IN (SELECT leaderboard FROM scores WHERE player = $1)";
inline constexpr const char* kDeletePlayerScores = "DELETE FROM scores WHERE player = $1";
inline constexpr const char* kDeletePlayer = "DELETE FROM players WHERE id = $1";
inline constexpr const char* kDeletePlayersWithoutScores =
    "DELETE FROM players AS p WHERE NOT EXISTS (SELECT 1 FROM scores s WHERE s.player = p.id)";
inline constexpr const char* kDeleteBoardCounts = "DELETE FROM rank_counts WHERE leaderboard = $1";
inline constexpr const char* kDeleteBoard = "DELETE FROM scores WHERE leaderboard = $1";
inline constexpr const char* kBoards = "SELECT leaderboard, COUNT(*) FROM scores GROUP BY leaderboard ORDER BY leaderboard";
inline constexpr const char* kExport =
    "SELECT player, score FROM scores WHERE leaderboard = $1 ORDER BY score DESC, reached";

// The same text with SQLite's numbered parameters.
inline std::string ForSqlite(std::string sql) {
  for (char& c : sql)
    if (c == '$') c = '?';
  return sql;
}

}  // namespace hollowmere::ranktree
