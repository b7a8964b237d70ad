// The subcommands of `hollowmere`, each writing to the given streams and
// returning the process exit code: 0 fine, 1 a failure or fault found, 2 bad input.
// Called by Main (Cli.cpp) once per process, and by tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/Status.h"

namespace hollowmere {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitBadInput = 2 };

struct GameOptions {
  std::optional<std::filesystem::path> content;  // the source tree's content/ when unset
  std::optional<std::filesystem::path> data;     // see each command for its default
  std::uint64_t seed = 0;
  std::optional<std::string> remote;  // the remote configuration server; content/remote.json's when unset
  std::string opener;                 // program that opens pages (`opener -- URL`); none: only recorded
  std::string caFile;                 // certificate authorities for https, instead of the system's
  std::optional<std::filesystem::path> record;  // play: the session written there as a script
  std::optional<std::string> web;  // "[ADDRESS:]PORT": the game shown (and for play, played) in a browser
  bool adsReady = false;           // the simulated ads network has its adverts loaded from the start
};

// Plays every script in order in one engine (scene 0 loaded, one frame run
// first). Without a data folder the stores live in a temporary folder removed at the end.
int RunScripts(const GameOptions& options, const std::vector<std::filesystem::path>& scripts, std::ostream& out,
               std::ostream& err);

// The console (Console.h): script lines read one at a time from `in`, in real time when
// `in` is a terminal. Without a data folder, DefaultDataFolder() is used.
int Play(const GameOptions& options, std::istream& in, std::ostream& out, std::ostream& err, bool terminal);

// Every fault of the content folder.
int CheckContentFolder(const std::optional<std::filesystem::path>& content, std::ostream& out, std::ostream& err);

struct SaveCommandOptions {
  std::optional<std::filesystem::path> data;  // DefaultDataFolder() when unset
  bool preferences = false;                   // the preferences store instead of the save store
  std::string action;                         // "list", "get" or "set"
  std::string key;
  std::string value;
};
int EditSaves(const SaveCommandOptions& options, std::ostream& out, std::ostream& err);

// $XDG_DATA_HOME/hollowmere, else ~/.local/share/hollowmere; nullopt (with
// `error` set) when neither variable gives an absolute folder.
hm::Result<std::filesystem::path> DefaultDataFolder();

// The whole command line: `hollowmere run|play|check|save ...`.
int Main(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
         bool interactive);

}  // namespace hollowmere
