#include <CLI/CLI.hpp>

#include "Commands.h"
#include "Serve.h"

namespace hollowmere {

namespace {

constexpr const char* kExitCodes =
    "\nExit codes: 0 all held (or clean), 1 an expectation or line failed (or faults found),\n"
    "2 bad input: unreadable content, a scene that cannot load, a script syntax error, a bad value.";

std::optional<std::filesystem::path> PathOf(const CLI::Option* option, const std::string& value) {
  if (option->count() == 0) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

int Main(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
         bool interactive) {
  CLI::App app{"The headless game: run session scripts against its content, play it a line at a time, "
               "check content, look at and edit saved values."};
  app.name("hollowmere");
  app.footer(kExitCodes);
  app.require_subcommand(1);

  std::string content, data;
  std::uint64_t seed = 0;
  std::vector<std::string> scripts;
  const std::string contentHelp = "Content folder with build.json (default: the source tree's content/)";

  auto* run = app.add_subcommand("run", "Play session scripts in order in one engine and print the trace");
  auto* runContent = run->add_option("--content", content, contentHelp)->type_name("DIR");
  auto* runData = run->add_option("--data", data, "Data folder kept between runs (default: a temporary one)")
                      ->type_name("DIR");
  run->add_option("--seed", seed, "Seed of the engine's random source")->type_name("N");
  std::string remote, opener, caFile;
  auto addWebOptions = [&](CLI::App* command) {
    auto* r = command->add_option("--remote", remote,
                                  "Server of the remote configuration and the leaderboards (default: content/remote.json's; \"\" plays offline)")
                  ->type_name("URL");
    command->add_option("--open-with", opener, "Program that opens a game's page, started as PROGRAM -- URL")
        ->type_name("PROGRAM");
    command->add_option("--ca", caFile, "Certificate authorities (PEM) to trust for https")->type_name("FILE");
    return r;
  };
  auto* runRemote = addWebOptions(run);
  run->add_option("scripts", scripts, "Session scripts (.hms)")->required()->type_name("SCRIPT");

  auto* play = app.add_subcommand("play", "Play the game: type script lines (and help, pause, quit); in real time on a terminal");
  auto* playContent = play->add_option("--content", content, contentHelp)->type_name("DIR");
  auto* playData =
      play->add_option("--data", data, "Data folder (default: $XDG_DATA_HOME/hollowmere or ~/.local/share/hollowmere)")
          ->type_name("DIR");
  play->add_option("--seed", seed, "Seed of the engine's random source")->type_name("N");
  auto* playRemote = addWebOptions(play);
  std::string record;
  auto* playRecord = play->add_option("--record", record,
                                      "Write the session to FILE as a session script, with the frames that passed "
                                      "between lines, for `hollowmere run` to replay")
                         ->type_name("FILE");

  ServeOptions serveOptions;
  std::string serveFolder, cert, key;
  auto* serve = app.add_subcommand("serve", "Serve the remote configuration, the catalogue's files and the leaderboards from DIR");
  serve->add_option("folder", serveFolder, "Folder with config.json and the files to serve")->required()->type_name("DIR");
  serve->add_option("--host", serveOptions.host, "Address to listen on (default 127.0.0.1)")->type_name("HOST");
  serve->add_option("--port", serveOptions.port, "Port (default 8470; 0 picks a free one and prints it)")
      ->type_name("N")
      ->check(CLI::Range(0, 65535));
  auto* serveCert = serve->add_option("--cert", cert, "Certificate (PEM) for https")->type_name("FILE");
  auto* serveKey = serve->add_option("--key", key, "Private key (PEM) of the certificate")->type_name("FILE");
  std::string scores;
  auto* serveScores = serve->add_option("--scores", scores,
                                        "Leaderboard database, made when absent (default: DIR/leaderboard.db)")
                          ->type_name("FILE");
  serve->add_option("--stop-after", serveOptions.stopAfterSeconds, "Stop by itself after SECONDS")
      ->type_name("SECONDS")
      ->check(CLI::NonNegativeNumber);

  auto* check = app.add_subcommand("check", "List every fault of the content");
  auto* checkContent = check->add_option("--content", content, contentHelp)->type_name("DIR");

  SaveCommandOptions saveOptions;
  auto* save = app.add_subcommand("save", "Look at or edit saved values (or preferences with --prefs)");
  auto* saveData =
      save->add_option("--data", data, "Data folder (default: $XDG_DATA_HOME/hollowmere or ~/.local/share/hollowmere)")
          ->type_name("DIR");
  save->add_flag("--prefs", saveOptions.preferences, "The preferences store instead of the save store");
  save->require_subcommand(1);
  save->add_subcommand("list", "Every value: key, type and value");
  auto* get = save->add_subcommand("get", "The value under KEY (exit 1 when absent)");
  get->add_option("key", saveOptions.key, "Key (exact, case-sensitive)")->required()->type_name("KEY");
  auto* set = save->add_subcommand("set", "Write VALUE under KEY: a float if it has a '.', else a 32-bit int");
  set->add_option("key", saveOptions.key, "Key (exact, case-sensitive)")->required()->type_name("KEY");
  set->add_option("value", saveOptions.value, "Value, e.g. 25 or 0.5")
      ->required()
      ->type_name("VALUE");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e, out, err) == 0 ? kExitOk : kExitBadInput;
  }

  if (*run) {
    GameOptions o;
    o.content = PathOf(runContent, content);
    o.data = PathOf(runData, data);
    o.seed = seed;
    if (runRemote->count()) o.remote = remote;
    o.opener = opener;
    o.caFile = caFile;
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
    return Play(o, in, out, err, interactive);
  }
  if (*serve) {
    serveOptions.folder = serveFolder;
    if (serveCert->count()) serveOptions.certificate = cert;
    if (serveKey->count()) serveOptions.key = key;
    if (serveScores->count()) serveOptions.scores = scores;
    return Serve(serveOptions, out, err);
  }
  if (*check) return CheckContentFolder(PathOf(checkContent, content), out, err);
  saveOptions.data = PathOf(saveData, data);
  saveOptions.action = (*get) ? "get" : (*set) ? "set" : "list";
  return EditSaves(saveOptions, out, err);
}

}  // namespace hollowmere
