// The boards that start afresh on a schedule, beside each leaderboard's all-time one:
// daily, weekly (from Monday) and monthly, by the UTC calendar. A period's board is kept
// under its leaderboard's name, the period and the day it began ("BestScore daily
// 2027-01-02", "BestScore weekly 2026-12-28", "BestScore monthly 2027-01"), which no
// leaderboard name can be (it holds spaces), so past periods stay readable as they were.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hollowmere {

enum class Period { All, Daily, Weekly, Monthly };

// "all", "daily", "weekly", "monthly".
std::optional<Period> PeriodNamed(std::string_view name);
const char* PeriodName(Period period);

// The UTC day of a time in seconds since 1970.
std::chrono::sys_days DayOf(std::int64_t unixSeconds);
// A day written YYYY-MM-DD, none unless it is one of the calendar's.
std::optional<std::chrono::sys_days> ReadDay(std::string_view text);

// The period's own name for the one holding `day`: the day ("2027-01-02"), its week's
// Monday ("2026-12-28") or its month ("2027-01"); empty for the all-time board.
std::string PeriodLabel(Period period, std::chrono::sys_days day);

// Where the scores of `leaderboard`'s board for the period holding `day` are kept.
std::string PeriodBoard(const std::string& leaderboard, Period period, std::chrono::sys_days day);

// The first day after the period a board kept as PeriodBoard names; none for an
// all-time board (or any other name).
std::optional<std::chrono::sys_days> PeriodEnd(std::string_view board);

// The boards a score submitted on `day` counts on besides the all-time one.
std::vector<std::string> PeriodBoardsOf(const std::string& leaderboard, std::chrono::sys_days day);

}  // namespace hollowmere
