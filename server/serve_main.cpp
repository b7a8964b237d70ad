// The server program, hollowmere-serve. The game's command hands `hollowmere serve ...` over
// to it by exec with its command line as given, so it reads `serve` as its first word; run
// by itself it takes the same words after its name, `serve` optional.
#include <CLI/CLI.hpp>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "BoardPeriods.h"
#include "Serve.h"
#include "Storage.h"

namespace {

// Printed below the help of `hollowmere serve`. ServeCommand itself gives only 0 and 2, while
// parsing; after that the code is whatever Serve returns.
constexpr const char* kExitCodes =
    "\nExit codes: 0 all held (or clean), 1 an expectation or line failed (or faults found),\n"
    "2 bad input: unreadable content, a scene that cannot load, a script syntax error, a bad value.";

// Binds each option to a variable, parses, then hands the filled options to Serve. CLI11 writes a
// bound variable only when its option is given, so the defaults are the values ServeOptions starts
// with, and the defaults named in the help texts must be kept in step with them. The word at
// argv[0] is skipped as the program's name.
int ServeCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Serve the remote configuration, the catalogue's files and the leaderboards from DIR"};
  app.name("hollowmere serve");
  app.footer(kExitCodes);

  hollowmere::ServeOptions serveOptions;
  // Plain strings that the parser fills first; they are copied into serveOptions after the parse,
  // so an option left out does not touch its field there.
  std::string serveFolder, cert, key;
  app.add_option("folder", serveFolder, "Folder with config.json and the files to serve")->required()->type_name("DIR");
  app.add_option("--host", serveOptions.host, "Address to listen on (default 127.0.0.1)")->type_name("HOST");
  // The range is checked during the parse, so 65536 or -1 ends with code 2 before Serve is called.
  app.add_option("--port", serveOptions.port, "Port (default 8470; 0 picks a free one and prints it)")
      ->type_name("N")
      ->check(CLI::Range(0, 65535));
  auto* serveCert = app.add_option("--cert", cert, "Certificate (PEM) for https")->type_name("FILE");
  auto* serveKey = app.add_option("--key", key, "Private key (PEM) of the certificate")->type_name("FILE");
  std::string scores;
  auto* serveScores =
      app.add_option("--scores", scores, "Leaderboard database, made when absent (default: DIR/leaderboard.db)")
          ->type_name("FILE");
  std::string database;
  auto* serveDatabase =
      app.add_option("--db", database,
                     "PostgreSQL database for the leaderboards, shared by every server given it (postgresql://...)")
          ->type_name("URL");
  app.add_option("--stop-after", serveOptions.stopAfterSeconds, "Stop by itself after SECONDS")
      ->type_name("SECONDS")
      ->check(CLI::NonNegativeNumber);
  // The bounds are doubles, so half a second (0.5) is accepted. 0 is refused, so this timeout
  // cannot be switched off with it.
  app.add_option("--header-timeout", serveOptions.limits.headerSeconds,
                 "Seconds a request's headers may take to arrive, from the connection's start or the last answer (default 10)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.1, 3600.0));
  app.add_option("--body-timeout", serveOptions.limits.bodySeconds,
                 "Seconds a request's body may take to arrive, from the end of its headers (default 10)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.1, 3600.0));

  app.add_option("--token-days", serveOptions.tokenDays,
                 "Days a leaderboard token may be used before the game renews it (default 30)")
      ->type_name("DAYS")
      ->check(CLI::Range(2.0, 3650.0));
  app.add_option("--db-deadline", serveOptions.databaseSeconds,
                 "Seconds a request may wait on the --db database in all, then 503 (default 5)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.05, 600.0));
  auto* metricsPort = app.add_option("--metrics-port", serveOptions.metricsPort,
                                     "Port of its own for /health and /metrics, for the operators (0 picks a free one "
                                     "and prints it; default: none)")
                          ->type_name("N")
                          ->check(CLI::Range(0, 65535));
  // Given without --metrics-port this is a parse error: the address alone would open nothing.
  app.add_option("--metrics-host", serveOptions.metricsHost, "Address of the --metrics-port (default 127.0.0.1)")
      ->type_name("HOST")
      ->needs(metricsPort);
  app.add_option("--connections-per-address", serveOptions.limits.connectionsPerAddress,
                 "Connections one client address may hold at once (default: an eighth of the server's 10000, "
                 "the trusted proxies exempt)")
      ->type_name("N")
      ->check(CLI::Range(1, 1000000));
  // Here 0 is inside the range and means no limit, while the burst below starts at 1.
  app.add_option("--sign-ins-per-minute", serveOptions.signInsPerMinute,
                 "Leaderboard sign-ins one client address may make a minute once its burst is spent; 0: no limit "
                 "(default 60)")
      ->type_name("N")
      ->check(CLI::Range(0.0, 1e9));
  app.add_option("--sign-in-burst", serveOptions.signInBurst,
                 "Leaderboard sign-ins one client address may make at once (default 120)")
      ->type_name("N")
      ->check(CLI::Range(1.0, 1e9));
  app.add_option("--trust-proxy", serveOptions.limits.trustedProxies,
                 "Address of a front (nginx) whose X-Real-IP header names the client; again for more")
      ->type_name("ADDRESS");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A request for help arrives as an exception too. CLI11 prints the help to `out` or the error
    // to `err` and returns a code of its own, 0 for help; every other one is folded into the 2
    // that the footer promises.
    return app.exit(e, out, err) == 0 ? 0 : 2;
  }
  serveOptions.folder = serveFolder;
  // The count, not the text, tells whether the option was given, so an empty value on the command
  // line still reaches serveOptions and is not mistaken for an option left out.
  if (serveCert->count()) serveOptions.certificate = cert;
  if (serveKey->count()) serveOptions.key = key;
  if (serveScores->count()) serveOptions.scores = scores;
  if (serveDatabase->count()) serveOptions.database = database;
  return hollowmere::Serve(serveOptions, out, err);
}

// The player a line names: "Player 3" or 3.
std::optional<std::int64_t> PlayerId(std::string text) {
  // Only the exact prefix at the very start is dropped, capital and single space included: "Player
  // 12" leaves "12", while "player 12" keeps its letters and is refused below.
  if (text.rfind("Player ", 0) == 0) text.erase(0, 7);
  // Digits only, so a sign or a space is refused, and "Player " alone is refused as empty.
  // Eighteen digits reach 999999999999999999 at most, which fits 64 bits, so stoll cannot throw;
  // some numbers of nineteen digits would not fit.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoll(text);
}

// `hollowmere-serve admin ...`: the operator's work on the leaderboard database itself,
// never through a server's port.
int AdminCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // Works in three steps: parse, check everything that needs no database, then open the storage
  // and run the one chosen command. A bad day or player name therefore ends with 2 before a
  // database is opened or migrated.
  CLI::App app{"Look after the leaderboard database directly: list its boards, remove a player or the players "
               "that never kept a score, reset a board, export a board as CSV"};
  app.name("hollowmere-serve admin");
  app.footer("\nExit codes: 0 done, 1 no such player, 2 bad input (a database that cannot be opened, a bad value).");
  std::string scores, database, who, board;
  // --scores and --db belong to `admin` itself, so they stand before the command's word, as in
  // `admin --db URL list`.
  auto* onFile = app.add_option("--scores", scores, "The SQLite file a server keeps its scores in")->type_name("FILE");
  auto* onDatabase = app.add_option("--db", database, "The PostgreSQL database the servers share")->type_name("URL");
  // Exactly one command, so exactly one of the parsed() tests further down holds.
  app.require_subcommand(1, 1);
  auto* list = app.add_subcommand("list", "The boards that hold scores, with how many each");
  auto* remove = app.add_subcommand("remove-player", "Remove a player, its token and its scores");
  remove->add_option("player", who, "The player: \"Player 3\" or 3")->required();
  auto* idle = app.add_subcommand("remove-idle-players", "Remove every player that never kept a score");
  std::string period = "all", at;
  // `reset` and `export` bind the same two variables, which works because only one of them can be
  // given. The strings are captured by reference and must outlive the parse.
  const auto periodOptions = [&](CLI::App* command) {
    // The member check also protects the code after the parse, which reads the result of
    // PeriodNamed without testing it. A period added here must be known there as well.
    command->add_option("--period", period, "The board's period: all (the default), daily, weekly or monthly")
        ->type_name("PERIOD")
        ->check(CLI::IsMember({"all", "daily", "weekly", "monthly"}));
    command->add_option("--at", at, "A day of that period, YYYY-MM-DD (default: today, UTC)")->type_name("DAY");
  };
  auto* reset = app.add_subcommand("reset", "Empty a board (its scores and counts)");
  reset->add_option("board", board, "The board")->required();
  periodOptions(reset);
  std::string before;
  auto* expire = app.add_subcommand("reset-periods-before",
                                    "Empty every daily, weekly and monthly board whose period ended before DAY");
  expire->add_option("day", before, "The first day whose boards are kept, YYYY-MM-DD")->required();
  auto* dump = app.add_subcommand("export", "A board as CSV, best first: rank,player,score");
  dump->add_option("board", board, "The board")->required();
  periodOptions(dump);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e, out, err) == 0 ? 0 : 2;
  }
  // Equal counts mean neither was given or both were; either way it is unclear which database is
  // meant.
  if (onFile->count() == onDatabase->count()) {
    err << "hollowmere-serve admin: give the database: --scores FILE or --db URL\n";
    return 2;
  }
  // Opening a SQLite storage makes an absent file, so without this test a mistyped path would
  // leave a new empty database behind and report that it holds nothing.
  if (onFile->count() && !std::filesystem::is_regular_file(scores)) {
    err << "hollowmere-serve admin: " << scores << ": no such database file\n";
    return 2;
  }
  // OpenStorage takes whatever is no PostgreSQL URL for a file path, so a mistyped URL would
  // otherwise be opened as a SQLite file of that name.
  if (onDatabase->count() && !hollowmere::IsPostgresUrl(database)) {
    err << "hollowmere-serve admin: --db takes a postgresql:// URL\n";
    return 2;
  }
  // A period's board: kept under the leaderboard's name, the period and its first day.
  const auto chosen = hollowmere::PeriodNamed(period);
  // Today, from the unix seconds of the system clock; it stands unless --at names another day.
  auto day = hollowmere::DayOf(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  if (!at.empty()) {
    const auto named = hollowmere::ReadDay(at);
    // A day with the period `all` is refused because such a board has no day to choose. That
    // includes --at given without --period, since `period` is then still "all".
    if (!named || *chosen == hollowmere::Period::All) {
      err << "hollowmere-serve admin: --at takes a day, YYYY-MM-DD, of a --period daily, weekly or monthly\n";
      return 2;
    }
    day = *named;
  }
  // From here on `board` is the name the storage keeps, and that is the name the reset line
  // prints.
  if (reset->parsed() || dump->parsed()) board = hollowmere::PeriodBoard(board, *chosen, day);
  // `before` is empty for the other commands, so the result counts only when
  // `reset-periods-before` was given, which the next test makes sure of.
  const auto keptFrom = hollowmere::ReadDay(before);
  if (expire->parsed() && !keptFrom) {
    err << "hollowmere-serve admin: " << before << ": not a day, YYYY-MM-DD\n";
    return 2;
  }
  std::optional<std::int64_t> player;
  // The assignment runs only for `remove-player`; for the other commands `player` stays empty, and
  // only the removal below reads it.
  if (remove->parsed() && !(player = PlayerId(who))) {
    err << "hollowmere-serve admin: " << who << ": not a player (\"Player 3\" or 3)\n";
    return 2;
  }
  try {
    // An operator's call may take long: a whole board read, every idle player removed.
    const auto store = hollowmere::OpenStorage(onFile->count() ? scores : database, std::chrono::minutes(10));
    if (list->parsed()) {
      for (const auto& [name, count] : store->Boards()) out << name << " " << count << " players\n";
    } else if (remove->parsed()) {
      // An unknown player is an answer, not a failure of the database: it gives 1, where an
      // exception gives 2.
      if (!store->RemovePlayer(*player)) {
        err << "hollowmere-serve admin: there is no Player " << *player << "\n";
        return 1;
      }
      out << "removed Player " << *player << "\n";
    } else if (idle->parsed()) {
      out << "removed " << store->RemovePlayersWithoutScores() << " players that never kept a score\n";
    } else if (reset->parsed()) {
      out << "reset " << board << ": " << store->ResetBoard(board) << " scores removed\n";
    } else if (expire->parsed()) {
      std::int64_t boards = 0;
      // Boards() returns a complete list by value before the first reset, so emptying boards
      // inside the loop does not disturb the walk.
      for (const auto& [name, count] : store->Boards()) {
        const auto end = hollowmere::PeriodEnd(name);
        // A board for which PeriodEnd gives no end is kept. An end equal to DAY is reset, which
        // agrees with "ended before DAY" as long as PeriodEnd gives the first day after the
        // period.
        if (!end || *end > *keptFrom) continue;
        // Each board is emptied in a transaction of its own. If a later one fails, the earlier
        // ones stay empty and their lines are already printed; a second run goes on from there,
        // because Boards() lists only boards that hold scores.
        out << "reset " << name << ": " << store->ResetBoard(name) << " scores removed\n";
        ++boards;
      }
      out << boards << " period boards reset\n";
    } else if (dump->parsed()) {
      // Written before the export starts, so an empty board gives the header alone and code 0.
      // When the export fails midway, the rows before it are already out, and code 2 is what tells
      // the CSV is incomplete.
      out << "rank,player,score\n";
      // TopEntry carries no rank, so it is counted here from the order of the calls. Equal scores
      // do not share one: two players at 50 get 1 and 2, the earlier arrival first, as in
      // Standing.
      std::int64_t rank = 0;
      store->Export(board, [&](const hollowmere::TopEntry& e) {
        out << ++rank << ",Player " << e.player << "," << e.score << "\n";
      });
    }
  } catch (const std::exception& e) {
    // Reached when the storage cannot be opened or migrated, and when it becomes unavailable
    // during a call.
    err << "hollowmere-serve admin: " << e.what() << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

// Raises the descriptor limit, then looks at the first word alone to choose between the operator's
// commands and the server.
int main(int argc, char** argv) {
  // Every connection holds a descriptor: as many as the system lets this process have.
  if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    // A process may raise its soft limit up to the hard one without privileges. The result of
    // setrlimit is not looked at: if it fails, the program goes on under the old limit.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // Drops the word `serve` so that the rest parses as the command's own.
  std::vector<const char*> args(argv, argv + argc);
  if (args.size() > 1 && std::strcmp(args[1], "admin") == 0) {
    // Only the word is taken out. The program's name stays at args[0], where the parser expects
    // it, and the command, `list` for instance, moves up to args[1].
    args.erase(args.begin() + 1);
    return AdminCommand(static_cast<int>(args.size()), args.data(), std::cout, std::cerr);
  }
  // At most one `serve` is dropped, so a folder of that name is given as `serve serve`.
  if (args.size() > 1 && std::strcmp(args[1], "serve") == 0) args.erase(args.begin() + 1);
  return ServeCommand(static_cast<int>(args.size()), args.data(), std::cout, std::cerr);
}
