/*
 * Turns the command line into one call of a command function and gives back the process's exit
 * code. Main declares the commands and options, checks the first word, parses, then copies the
 * parsed variables into an options struct or arguments for the command that was chosen. Commands
 * share variables such as the content and data folders, so whether an option was really given is
 * asked of its CLI::Option, not of the variable. `serve` leaves this path: its words go unchanged
 * to another program that replaces this process.
 */
#include <CLI/CLI.hpp>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "Commands.h"
#include "Describe.h"
#include "core/Text.h"

namespace hollowmere {

namespace {

// Written by hand, not built from the kExit constants: a change to what a command returns has to
// be made here too.
constexpr const char* kExitCodes =
    "\nExit codes: 0 all held (or clean), 1 an expectation or line failed (or faults found),\n"
    "2 bad input: unreadable content, a scene that cannot load, a script syntax error, a bad value.";

// Keeps "left out" apart from "given": nullopt lets the command choose its own default, which
// differs between them. Without --data, `run` makes a temporary folder while `play` uses the one
// in the user's home.
std::optional<std::filesystem::path> PathOf(const CLI::Option* option, const std::string& value) {
  if (option->count() == 0) return std::nullopt;
  return std::filesystem::path(value);
}

// `serve` belongs to the server program, hollowmere-serve, built beside this one: the server
// links the HTTP server and TLS libraries, and loading those would cost every launch of the
// game more than all the rest of the launch. The command line goes over as it was given, in
// the same process (an exec), so what the server prints, its exit code and the signals it is
// sent are the command's own.
int HandOverToServer(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // The link names the running binary itself, so the lookup works whatever the current folder or
  // argv[0] is. With the error code passed in, a failure comes back in `ec` instead of as an
  // exception.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    err << "hollowmere: cannot find the server program (where this program lives: " << ec.message() << ")\n";
    return kExitBadInput;
  }
  // A program at /opt/game/hollowmere looks for /opt/game/hollowmere-serve; PATH is not searched.
  const std::filesystem::path server = self.parent_path() / "hollowmere-serve";
  std::vector<char*> args;
  // execv takes pointers to non-const char but does not write through them, hence the cast. The
  // program name and the word `serve` are copied too, and the list must end with a null pointer.
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  // A successful exec discards this process's memory, and with it any text still waiting in the
  // stream buffers.
  out.flush();
  err.flush();
  execv(server.c_str(), args.data());
  // Reached only when execv failed, since on success it does not return.
  err << "hollowmere: cannot start the server program " << server.string() << " (" << std::strerror(errno) << ")\n";
  return kExitBadInput;
}

}  // namespace

int Main(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
         bool interactive) {
  CLI::App app{"The headless game: run session scripts against its content, play it a line at a time, "
               "check content, look at and edit saved values."};
  app.name("hollowmere");
  app.footer(kExitCodes);
  // Exactly one command per launch. The dispatch at the end relies on it: once the other commands
  // are ruled out, `save` is what remains.
  app.require_subcommand(1);

  // The options below hold references to these variables and fill them during the parse, so they
  // must live until it is over. Sharing them between commands is fine because one launch runs one
  // command.
  std::string content, data;
  // Without --seed the value stays 0, so launches that leave it out all start from the same seed.
  std::uint64_t seed = 0;
  std::vector<std::string> scripts;
  const std::string contentHelp = "Content folder with build.json (default: the source tree's content/)";

  auto* run = app.add_subcommand("run", "Play session scripts in order in one engine and print the trace");
  auto* runContent = run->add_option("--content", content, contentHelp)->type_name("DIR");
  auto* runData = run->add_option("--data", data, "Data folder kept between runs (default: a temporary one)")
                      ->type_name("DIR");
  run->add_option("--seed", seed, "Seed of the engine's random source")->type_name("N");
  std::string remote, opener, caFile;
  // Declares the same three options on `run` and on `play`. Only the option for --remote is
  // returned, because its presence matters as well as its text; the other two are passed on as
  // plain strings, empty when left out.
  auto addWebOptions = [&](CLI::App* command) {
    auto* r = command->add_option("--remote", remote,
                                  "Server of the remote configuration and the leaderboards (default: content/remote.json's; \"\" plays offline)")
                  ->type_name("URL");
    command->add_option("--open-with", opener, "Program that opens a game's page, started as PROGRAM -- URL")
        ->type_name("PROGRAM");
    command->add_option("--ca", caFile, "Certificate authorities (PEM) to trust for https")->type_name("FILE");
    return r;
  };
  std::string web;
  bool adsReady = false;
  // Returns the --web option, since its presence decides whether a web front is started at all.
  auto addViewOptions = [&](CLI::App* command, const char* what) {
    auto* w = command->add_option("--web", web, what)->type_name("[ADDRESS:]PORT");
    command->add_flag("--ads-ready", adsReady,
                      "The simulated ads network has an interstitial and a rewarded video loaded from the start");
    return w;
  };
  auto* runRemote = addWebOptions(run);
  auto* runWeb = addViewOptions(run, "Show the game in a browser at http://ADDRESS:PORT/ (default address 127.0.0.1; "
                                     "PORT 0 picks one): waits for the first page, then plays the scripts in real time");
  run->add_option("scripts", scripts, "Session scripts (.hms)")->required()->type_name("SCRIPT");

  auto* play = app.add_subcommand("play", "Play the game: type script lines (and help, pause, quit); in real time on a terminal");
  auto* playContent = play->add_option("--content", content, contentHelp)->type_name("DIR");
  auto* playData =
      play->add_option("--data", data, "Data folder (default: $XDG_DATA_HOME/hollowmere or ~/.local/share/hollowmere)")
          ->type_name("DIR");
  play->add_option("--seed", seed, "Seed of the engine's random source")->type_name("N");
  auto* playRemote = addWebOptions(play);
  auto* playWeb = addViewOptions(play, "Show the game in a browser at http://ADDRESS:PORT/ and play it there (default "
                                       "address 127.0.0.1; another needs the token printed in the page's address; "
                                       "PORT 0 picks one); the game runs in real time whatever the input is");
  std::string record;
  auto* playRecord = play->add_option("--record", record,
                                      "Write the session to FILE as a session script, with the frames that passed "
                                      "between lines, for `hollowmere run` to replay")
                         ->type_name("FILE");

  // Played by the server program, which parses these words itself.
  auto* serve = app.add_subcommand(
      "serve", "Serve the remote configuration, the catalogue's files and the leaderboards from DIR, on port 8470 "
               "unless --port N; scores in DIR/leaderboard.db, or --scores FILE, or --db postgresql://... "
               "(hollowmere serve --help lists every option)");
  // Lets words unknown here, such as `--port 9000`, pass without a parse error. The help flag is
  // removed as well, so `serve --help` reaches the server program instead of printing this
  // program's help.
  serve->prefix_command();
  serve->set_help_flag();

  auto* check = app.add_subcommand("check", "List every fault of the content");
  auto* checkContent = check->add_option("--content", content, contentHelp)->type_name("DIR");

  auto* describe = app.add_subcommand("describe", "Every component type: fields, operations, events, what look shows");
  std::string describeType;
  auto* describeTypeOption =
      describe->add_option("type", describeType, "One type alone, e.g. MyOpenDoor")->type_name("TYPE");
  std::string verbsPage;
  // Giving both a type and --verbs is a parse error, so the dispatch below never has to choose
  // between them.
  auto* describeVerbs =
      describe->add_option("--verbs", verbsPage, "Print PAGE with its tables of verbs and expectations made anew")
          ->type_name("PAGE")
          ->excludes(describeTypeOption);

  SaveCommandOptions saveOptions;
  auto* save = app.add_subcommand("save", "Look at or edit saved values (or preferences with --prefs)");
  auto* saveData =
      save->add_option("--data", data, "Data folder (default: $XDG_DATA_HOME/hollowmere or ~/.local/share/hollowmere)")
          ->type_name("DIR");
  save->add_flag("--prefs", saveOptions.preferences, "The preferences store instead of the save store");
  // One of list, get or set must follow; `get` and `set` both fill the same key field.
  save->require_subcommand(1);
  save->add_subcommand("list", "Every value: key, type and value");
  auto* get = save->add_subcommand("get", "The value under KEY (exit 1 when absent)");
  get->add_option("key", saveOptions.key, "Key (exact, case-sensitive)")->required()->type_name("KEY");
  auto* set = save->add_subcommand("set", "Write VALUE under KEY: a float if it has a '.', else a 32-bit int");
  set->add_option("key", saveOptions.key, "Key (exact, case-sensitive)")->required()->type_name("KEY");
  set->add_option("value", saveOptions.value, "Value, e.g. 25 or 0.5")
      ->required()
      ->type_name("VALUE");

  // A mistyped command word: say so and name the nearest, rather than ask for a command.
  if (argc >= 2 && argv[1][0] != '-') {
    std::vector<std::string> names;
    // The filter that accepts everything makes CLI11 return every declared command; without a
    // filter it would return only those already parsed, which is none at this point.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) names.push_back(sub->get_name());
    const std::string given = argv[1];
    if (std::find(names.begin(), names.end(), given) == names.end()) {
      const std::string near = hm::ClosestName(given, names);
      err << "hollowmere: '" << given << "' is not a command" << (near.empty() ? "" : " (did you mean '" + near + "'?)")
          << "; the commands are run, play, check, describe, serve and save (hollowmere --help tells more)\n";
      return kExitBadInput;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a request for help as an exception too, with code 0: the text goes to `out`
    // and the result is kExitOk. Its other codes are its own numbers, so they are all folded into
    // kExitBadInput.
    return app.exit(e, out, err) == 0 ? kExitOk : kExitBadInput;
  }

  if (*run) {
    GameOptions o;
    o.content = PathOf(runContent, content);
    o.data = PathOf(runData, data);
    o.seed = seed;
    // An empty text is a real value here: `--remote ""` replaces the address from the content and
    // plays offline, while an unset `remote` keeps that address.
    if (runRemote->count()) o.remote = remote;
    o.opener = opener;
    o.caFile = caFile;
    if (runWeb->count()) o.web = web;
    o.adsReady = adsReady;
    std::vector<std::filesystem::path> files(scripts.begin(), scripts.end());
    return RunScripts(o, files, out, err);
  }
  if (*play) {
    GameOptions o;
    o.content = PathOf(playContent, content);
    o.data = PathOf(playData, data);
    o.seed = seed;
    if (playRemote->count()) o.remote = remote;
    o.opener = opener;
    o.caFile = caFile;
    if (playRecord->count()) o.record = record;
    if (playWeb->count()) o.web = web;
    o.adsReady = adsReady;
    return Play(o, in, out, err, interactive);
  }
  // Hands over the original words, not what was parsed, because the server program reads them
  // itself.
  if (*serve) return HandOverToServer(argc, argv, out, err);
  if (*check) return CheckContentFolder(PathOf(checkContent, content), out, err);
  if (*describe && describeVerbs->count()) return DescribeVerbs(verbsPage, out, err);
  if (*describe)
    return DescribeComponents(describeTypeOption->count() ? std::optional(describeType) : std::nullopt, out, err);
  saveOptions.data = PathOf(saveData, data);
  // No test for `list` is needed: the parse has made sure that one of the three was given.
  saveOptions.action = (*get) ? "get" : (*set) ? "set" : "list";
  return EditSaves(saveOptions, out, err);
}

}  // namespace hollowmere
