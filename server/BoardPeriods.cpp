/*
 * Names the boards of a leaderboard's periods and works out from such a name when its period ends.
 * A name is the leaderboard, the period and a label joined by single spaces. PeriodEnd splits at
 * the first two spaces, so it recognises only boards whose leaderboard name has no space.
 */
#include "BoardPeriods.h"

#include <cstdio>

namespace hollowmere {

namespace chr = std::chrono;

// Compares with PeriodName's own words, so the two directions cannot drift apart; case matters.
std::optional<Period> PeriodNamed(std::string_view name) {
  for (Period p : {Period::All, Period::Daily, Period::Weekly, Period::Monthly})
    if (name == PeriodName(p)) return p;
  return std::nullopt;
}

const char* PeriodName(Period period) {
  switch (period) {
    case Period::Daily: return "daily";
    case Period::Weekly: return "weekly";
    case Period::Monthly: return "monthly";
    case Period::All: break;
  }
  return "all";
}

chr::sys_days DayOf(std::int64_t unixSeconds) {
  // Rounds down, not towards zero: second 86399 is in day 0, and second -1 is in the day before
  // it.
  return chr::floor<chr::days>(chr::sys_seconds(chr::seconds(unixSeconds)));
}

std::optional<chr::sys_days> ReadDay(std::string_view text) {
  // The exact length makes every index below valid.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t from[3] = {0, 5, 8}, length[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i)
    for (std::size_t k = from[i]; k < from[i] + length[i]; ++k) {
      if (text[k] < '0' || text[k] > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (text[k] - '0');
    }
  const chr::year_month_day day{chr::year(parts[0]), chr::month(static_cast<unsigned>(parts[1])),
                                chr::day(static_cast<unsigned>(parts[2]))};
  // Digits alone let through a month 13 or a 30 February.
  if (!day.ok()) return std::nullopt;
  return chr::sys_days(day);
}

std::string PeriodLabel(Period period, chr::sys_days day) {
  if (period == Period::All) return {};
  // Weekday differences run from 0 to 6: a Monday stays, and a Sunday goes back 6 days to the
  // Monday that began its week.
  if (period == Period::Weekly) day -= (chr::weekday(day) - chr::Monday);
  const chr::year_month_day ymd(day);
  char text[32];
  if (period == Period::Monthly)
    std::snprintf(text, sizeof text, "%04d-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()));
  else
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
  return text;
}

std::string PeriodBoard(const std::string& leaderboard, Period period, chr::sys_days day) {
  if (period == Period::All) return leaderboard;
  return leaderboard + " " + PeriodName(period) + " " + PeriodLabel(period, day);
}

std::optional<chr::sys_days> PeriodEnd(std::string_view board) {
  const std::size_t first = board.find(' '), second = first == std::string_view::npos ? first : board.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto period = PeriodNamed(board.substr(first + 1, second - first - 1));
  const std::string_view label = board.substr(second + 1);
  if (!period || *period == Period::All) return std::nullopt;
  // A monthly label has no day, so the first is added to make it readable.
  const auto start = ReadDay(*period == Period::Monthly ? std::string(label) + "-01" : std::string(label));
  // Only the names PeriodBoard makes: a day that starts its period, written as it writes it.
  if (!start || PeriodLabel(*period, *start) != label || (*period == Period::Weekly && chr::weekday(*start) != chr::Monday))
    return std::nullopt;
  // The end is the first day after the period, not its last day.
  if (*period == Period::Daily) return *start + chr::days(1);
  if (*period == Period::Weekly) return *start + chr::days(7);
  // Calendar months differ in length, so a month is added, not days. The start is a first, which
  // every month has, and December leads into January of the next year.
  return chr::sys_days(chr::year_month_day(*start) + chr::months(1));
}

std::vector<std::string> PeriodBoardsOf(const std::string& leaderboard, chr::sys_days day) {
  return {PeriodBoard(leaderboard, Period::Daily, day), PeriodBoard(leaderboard, Period::Weekly, day),
          PeriodBoard(leaderboard, Period::Monthly, day)};
}

}  // namespace hollowmere
