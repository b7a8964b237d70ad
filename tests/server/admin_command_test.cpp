// `hollowmere-serve admin`, the operator's command on the leaderboard database itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "BoardPeriods.h"
#include "Storage.h"
#include "TempFolder.h"

namespace hollowmere {
namespace {

struct Ran {
  int code = -1;
  std::string out;
};

Ran Admin(const std::string& words) {
  Ran run;
  FILE* pipe = ::popen((std::string(HM_SERVE_PROGRAM) + " admin " + words + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) run.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(AdminCommand, ListsExportsRemovesAndResetsOnTheFile) {
  test::TempFolder dir{"hm-admin"};
  const std::string file = (dir.path() / "scores.db").string();
  {
    auto store = OpenStorage(file);
    const auto a = store->AddPlayer("a"), b = store->AddPlayer("b");
    store->AddPlayer("never");
    store->Submit("BestScore", a, 7, {"BestScore daily 2027-01-02"});
    store->Submit("BestScore", b, 12, {"BestScore weekly 2026-12-28"});
  }
  const std::string on = "--scores " + file + " ";
  struct Case {
    std::string words;
    int code;
    std::string out;
  } cases[] = {
      {on + "list", 0, "BestScore 2 players\nBestScore daily 2027-01-02 1 players\nBestScore weekly 2026-12-28 1 players\n"},
      {on + "export BestScore", 0, "rank,player,score\n1,Player 2,12\n2,Player 1,7\n"},
      {on + "export BestScore --period weekly --at 2027-01-03", 0, "rank,player,score\n1,Player 2,12\n"},
      {on + "reset BestScore --period daily --at 2027-01-02", 0, "reset BestScore daily 2027-01-02: 1 scores removed\n"},
      {on + "reset BestScore --at 2027-01-02", 2,
       "hollowmere-serve admin: --at takes a day, YYYY-MM-DD, of a --period daily, weekly or monthly\n"},
      {on + "reset BestScore --period daily --at 2027-02-30", 2,
       "hollowmere-serve admin: --at takes a day, YYYY-MM-DD, of a --period daily, weekly or monthly\n"},
      {on + "list", 0, "BestScore 2 players\nBestScore weekly 2026-12-28 1 players\n"},
      // The week of 2026-12-28 ends with 2027-01-03: kept from then on, gone from the 4th.
      {on + "reset-periods-before 2027-01-03", 0, "0 period boards reset\n"},
      {on + "reset-periods-before 2027-1-4", 2, "hollowmere-serve admin: 2027-1-4: not a day, YYYY-MM-DD\n"},
      {on + "reset-periods-before 2027-01-04", 0,
       "reset BestScore weekly 2026-12-28: 1 scores removed\n1 period boards reset\n"},
      {on + "list", 0, "BestScore 2 players\n"},
      {on + "remove-player 'Player 2'", 0, "removed Player 2\n"},
      {on + "remove-player 2", 1, "hollowmere-serve admin: there is no Player 2\n"},
      {on + "export BestScore", 0, "rank,player,score\n1,Player 1,7\n"},
      {on + "remove-idle-players", 0, "removed 1 players that never kept a score\n"},
      {on + "reset BestScore", 0, "reset BestScore: 1 scores removed\n"},
      {on + "list", 0, ""},
      {on + "remove-player Bob", 2, "hollowmere-serve admin: Bob: not a player (\"Player 3\" or 3)\n"},
      {"list", 2, "hollowmere-serve admin: give the database: --scores FILE or --db URL\n"},
      {"--scores " + (dir.path() / "typo.db").string() + " list", 2,
       "hollowmere-serve admin: " + (dir.path() / "typo.db").string() + ": no such database file\n"},
  };
  for (const Case& c : cases) {
    const Ran run = Admin(c.words);
    EXPECT_EQ(run.code, c.code) << c.words << "\n" << run.out;
    EXPECT_EQ(run.out, c.out) << c.words;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "typo.db")) << "a mistyped file was made";
}

// Where a kept period board's period ends, so that the operator's cut keeps every board
// still under way; names PeriodBoard would not write have no end and are never reset.
TEST(PeriodBoards, EndTheDayAfterTheirPeriodAndOnlyForTheNamesTheServiceKeeps) {
  using namespace std::chrono;
  const struct {
    const char* board;
    std::optional<sys_days> end;
  } cases[] = {
      {"BestScore daily 2027-01-02", sys_days(2027y / 1 / 3)},
      {"BestScore daily 2024-02-29", sys_days(2024y / 3 / 1)},
      {"BestScore weekly 2026-12-28", sys_days(2027y / 1 / 4)},
      {"BestScore monthly 2027-01", sys_days(2027y / 2 / 1)},
      {"BestScore monthly 2026-12", sys_days(2027y / 1 / 1)},
      {"BestScore", std::nullopt},
      {"BestScore all 2027-01-02", std::nullopt},
      {"BestScore weekly 2026-12-29", std::nullopt},  // not a Monday
      {"BestScore daily 2027-1-02", std::nullopt},
      {"BestScore daily 2027-02-30", std::nullopt},
      {"BestScore monthly 2027-13", std::nullopt},
      {"BestScore monthly 2027-01-01", std::nullopt},
      {"BestScore yearly 2027", std::nullopt},
      {"BestScore daily 2027-01-02 x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PeriodEnd(c.board), c.end) << c.board;
  // A board made for any day ends after that day, within its period's length.
  for (int d = 0; d < 400; ++d) {
    const sys_days day = sys_days(2026y / 12 / 1) + days(d);
    for (const std::string& board : PeriodBoardsOf("BestScore", day)) {
      const auto end = PeriodEnd(board);
      ASSERT_TRUE(end) << board;
      EXPECT_GT(*end, day) << board;
      EXPECT_LE(*end - day, days(31)) << board;
    }
  }
}

}  // namespace
}  // namespace hollowmere
