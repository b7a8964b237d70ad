// `hollowmere play`: the console a person plays the game in, on top of the script verbs.
// From a pipe or a file it is line-driven and deterministic: each line is echoed, carried
// out, and followed by what changed on screen. On a terminal the game runs by itself in
// real time, lines are edited (history, completion) and acted on at the next frame, and a
// status line stays at the bottom.
#pragma once

#include <csignal>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Script.h"
#include "Session.h"
#include "Transcript.h"

namespace hollowmere {

struct ConsoleSetup {
  Session* session = nullptr;
  std::istream* in = nullptr;
  std::ostream* out = nullptr;
  bool terminal = false;
  // On a terminal the game's trace is written here, and shown by the console between its lines.
  std::ostringstream* trace = nullptr;
  std::optional<std::filesystem::path> record;   // the session written as a script
  std::string recordHeader;                      // comment lines at its top
  std::optional<std::filesystem::path> history;  // the terminal's line history
  // Where `transcript FILE` writes (the console's own when none). `transcriptTeed`: what goes to
  // `out` reaches it already (a TranscriptTee), the trace included.
  Transcript* transcript = nullptr;
  bool transcriptTeed = false;
  // The data folder, where `save NAME` keeps its copies; none: this session keeps no saves.
  std::optional<std::filesystem::path> data;
  // True when a scene failed to load since the last call.
  std::function<bool()> takeLoadFailure;
  // What just happened said as a game would say it, since the last call (ConsoleStory.h).
  std::function<std::string()> story;
  // On a terminal, the line said at the end, given the seconds played.
  std::function<std::string(double seconds)> summary;
  // A front beside the console (the web page). With one the game runs in real time whatever
  // the input is: the end of piped input ends nothing, only quit, Ctrl-C or SIGTERM do.
  struct Line {
    std::string text;
    // The player's input (stick, turn, press): recorded and carried out, but neither echoed
    // nor counted as a failed line when the input layer refuses it (the character is down).
    bool quiet = false;
  };
  struct Beside {
    // Before each frame: lines the other front gives (a page's taps and input), carried out
    // in order like typed ones, and recorded.
    std::function<void(std::vector<Line>& lines)> take;
    // After each frame and each line: what changed goes to the other front.
    std::function<void()> publish;
  };
  std::optional<Beside> beside;
  // Set (by a signal handler) to end the session cleanly at the loop's next turn.
  const volatile std::sig_atomic_t* stop = nullptr;
};

// Plays until `quit` or the end of the input; the exit code (1 when a line failed).
int RunConsole(const ConsoleSetup& setup);

// Runs one command, prints what it gives, and counts it (as `run` does for each script line).
void RunLine(Session& session, const Command& c, const std::string& where, std::ostream& out, int& passed,
             int& failed, bool echo, bool sayOk);

// What Tab may offer for the word `word` after `before` (the line up to that word): verbs
// first; then what the verb takes: buttons that can be tapped now for click, trigger
// volumes for enter, sliders for slide, the operations (events) of the named object for
// call (fire), file names for picture and transcript, the saves of the data folder `data`
// (when given) for load and save; else the ids on screen.
std::vector<std::string> CompletionCandidates(Session& session, const std::string& before, const std::string& word,
                                              const std::filesystem::path* data = nullptr);

// The line with every control character removed (tabs become blanks, and a terminal's escape
// sequence goes whole), so nothing typed by accident reaches the words.
std::string StripControls(std::string_view line);

}  // namespace hollowmere
