/*
 * Runs a play session from lines of text: a line is cleaned, split into words, and either answered
 * as a console word or parsed into a command that the Session executes on the engine. RunConsole
 * sets up the output and one Console, opens the record, then hands over to the terminal loop, the
 * loop beside another front, or a plain read loop. The three loops share that Console, which holds
 * the last screen snapshot, the record, the transcript, the pass and fail counts, and the pause
 * and speed. Lines and frames end in the same accounting step, which prints what changed since the
 * last one. Finish has to come last, since it writes the frames still pending in the record and
 * gives the exit code.
 */
#include "Console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <iostream>
#include <set>
#include <utility>
#include <vector>

#include "Changes.h"
#include "ConsoleTerminal.h"
#include "Help.h"
#include "ProgressCopies.h"
#include "Transcript.h"
#include "VerbSupport.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "media/Controls.h"
#include "physics/TriggerVolume.h"
#include "scene/Registry.h"

namespace hollowmere {

namespace {

using Clock = std::chrono::steady_clock;

// The words only the console knows, with their help. `quit` comes last: a program feeding
// the console waits for the line "  quit" to know that every line before `help` is done.
struct ConsoleWordRow {
  // Shown by `help all`. A typed word is matched against help.name instead, so the row "step [N]"
  // is found as "step".
  std::string_view usage;
  VerbHelp help;
};
constexpr ConsoleWordRow kConsoleWords[] = {
    {"help [VERB|all|test]",
     {"help", "lists the lines a player needs; help all every line, help test the checks, help VERB one", "help click"}},
    {"pause", {"pause", "stops the game's time (on a terminal, where it runs by itself)", "pause"}},
    {"resume", {"resume", "lets the game's time run again", "resume"}},
    {"step [N]", {"step", "while paused, lets N frames pass (1 when N is not given)", "step 10"}},
    {"speed X",
     {"speed", "runs real time X times as fast (0.1 to 10; the game's own time scale is not touched)", "speed 0.5"}},
    {"picture FILE", {"picture", "draws the scene from above into a PNG file, as look --picture FILE does", "picture level.png"}},
    {"transcript FILE|off",
     {"transcript", "writes what the screen shows to FILE as plain text, from now until transcript off",
      "transcript session.txt"}},
    {"save NAME",
     {"save", "keeps a copy of your progress (saved values and preferences) as NAME, replacing one of that name",
      "save before-boss"}},
    {"load NAME", {"load", "gives your progress back as the save NAME holds it, and returns to the menu", "load before-boss"}},
    {"saves", {"saves", "lists the saves kept in the data folder", "saves"}},
    {"quit", {"quit", "ends the session (so does the end of the input, or Ctrl-D)", "quit"}},
};

// Both ends are allowed. The lower one also keeps the real time between frames finite, as the
// loops divide the frame length by the speed: at 0.1 a frame takes ten times its length.
constexpr double kMinSpeed = 0.1, kMaxSpeed = 10;
// A step runs its frames in one go, with no input read until it is done, so its length is bounded.
constexpr std::int64_t kMaxStep = 100'000;

// The whole name must match. The pointer is into the constant table, so it stays valid; null means
// the word is not the console's and belongs to the script parser.
const VerbHelp* ConsoleWord(std::string_view name) {
  for (const ConsoleWordRow& w : kConsoleWords)
    if (w.help.name == name) return &w.help;
  return nullptr;
}

// Keys whose labels change by themselves every second and are on the status line.
std::set<std::string> QuietKeys(const Session& s) {
  // Rebuilt at each accounting, so the id is there only while the engine finds an object of that
  // name.
  std::set<std::string> quiet;
  if (s.GetEngine().FindById("timerLabel")) quiet.insert("timerLabel");
  return quiet;
}

// Writes the lines of a session, with the frames that passed before each, as a script.
class Recorder {
 public:
  // An existing file is emptied. The header is flushed at once, so it is handed to the system even
  // if no line follows.
  hm::Status Open(const std::filesystem::path& file, const std::string& header) {
    out_.open(file, std::ios::binary | std::ios::trunc);
    if (!out_) return hm::Status::Fail("cannot write the record " + file.string());
    out_ << header;
    out_.flush();
    return {};
  }
  // Frames are only counted here and written as one line when something follows them: three frames
  // and then a click give "frames 3" and the click's line.
  void Frames(std::int64_t n) { pending_ += n; }
  void Line(const std::string& line) {
    if (!out_.is_open()) return;
    // The frames passed before this line, so they must be written before it, or a replay would run
    // the line too early.
    Flush();
    out_ << line << "\n";
    // Flushed line by line, so a session that ends abruptly leaves a record up to its last line.
    out_.flush();
  }
  // Clearing the count makes a second call write no frames. With no record open, the count is
  // simply dropped.
  void Flush() {
    if (out_.is_open() && pending_ > 0) out_ << "frames " << pending_ << "\n";
    pending_ = 0;
    out_.flush();
  }

 private:
  std::ofstream out_;
  std::int64_t pending_ = 0;
};

// The console's state shared by the piped and the terminal loops.
class Console {
 public:
  // Keeps references to the setup and its session, so both must outlive the console. The first
  // snapshot is taken here, so the first accounting tells only what changed after construction.
  explicit Console(const ConsoleSetup& s)
      : setup_(s),
        session_(*s.session),
        engine_(s.session->GetEngine()),
        last_(TakeSnapshot(engine_)),
        transcript_(s.transcript ? *s.transcript : ownTranscript_) {}

  // Without a record asked for this succeeds and leaves the recorder closed, and its later Line
  // calls do nothing.
  hm::Status OpenRecord() {
    if (!setup_.record) return {};
    return recorder_.Open(*setup_.record, setup_.recordHeader);
  }

  // One line as typed or read; what it prints goes to `out`. False when it asks to quit.
  bool Handle(std::string line, std::ostream& out) {
    // Blank lines and comments are counted too, so the number in "stdin:N:" matches the input line
    // when all lines come from there.
    ++lineNumber_;
    if (lineNumber_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // a byte-order mark, as in a script
    line = StripControls(line);
    // A line that cannot be split skips the console words below and goes on to ParseLine, whose
    // result decides what is printed.
    const hm::Result<std::vector<Token>> words = Tokenize(line);
    if (words && words->empty()) return true;  // blank, or a comment
    // Piped input is not visible in the output, so it is echoed here. On a terminal the typed line
    // is already on screen, and RunTerminal puts it into the transcript.
    if (!setup_.terminal) out << "> " << line << "\n";
    // A quoted first word is never taken as a console word. The console words are tried before
    // ParseLine, so they win over a verb of the same name.
    if (words && !words->front().quoted) {
      const std::string& head = words->front().text;
      // Only the bare word ends the session. "quit now" is refused, counted as a failure, and the
      // session goes on.
      if (head == "quit" || head == "exit") return words->size() == 1 ? false : Refuse(out, "use: quit");
      if (head == "help") return Help(*words, out);
      if (ConsoleWord(head)) return TimeWord(*words, out);
    }
    const hm::Result<std::optional<Command>> c = ParseLine(line, lineNumber_);
    if (!c) {
      ++failed_;
      out << "stdin:" << lineNumber_ << ": " << c.Why() << "\n";
      return true;
    }
    // A good result without a command means there is nothing to run.
    if (!*c) return true;
    Run(**c, out);
    return true;
  }

  // A line of the other front's input: recorded and run, with nothing said.
  void HandleQuiet(const std::string& line) {
    // Quiet lines do not advance the count, so they carry the number the next counted line will
    // have. One that does not parse is dropped without a word or a failure.
    const hm::Result<std::optional<Command>> c = ParseLine(line, lineNumber_ + 1);
    if (!c || !*c) return;
    // Recorded before it runs, so a refused line is in the record too and a replay meets the same
    // refusal at the same frame.
    recorder_.Line((*c)->source);
    framesSinceLine_ = 0;
    static_cast<void>(session_.Execute(**c));  // a refusal (the character is down) is the player's, not a fault
  }

  // One line of the other front.
  bool HandleBeside(const ConsoleSetup::Line& line, std::ostream& out) {
    // A quiet line cannot end the session, as its path returns true whatever the text is. Others
    // go through Handle, so a "quit" from the other front does end it.
    if (line.quiet) {
      HandleQuiet(line.text);
      return true;
    }
    // Handle does not echo on a terminal, so the line is shown here with where it came from.
    // Piped, Handle echoes it itself.
    if (setup_.terminal) out << "page: " << line.text << "\n";
    return Handle(line.text, out);
  }

  // Lets one frame pass and tells what changed by itself.
  void Frame(std::ostream& out) {
    // Zero means a line has just run, or nothing has yet. A run of frames is thus marked once,
    // before its first frame, and not again for each one.
    if (framesSinceLine_ == 0) session_.MarkTimeAdvance();
    engine_.Frame();
    ++framesSinceLine_;
    recorder_.Frames(1);
    AfterTime(out);
  }

  // Compares the screen with the last snapshot, prints the differences and then replaces the
  // snapshot, so a change is told once. Changes of the quiet keys are passed along to be treated
  // apart.
  void Account(std::ostream& out) {
    ScreenSnapshot now = TakeSnapshot(engine_);
    out << DescribeChanges(last_, now, QuietKeys(session_));
    if (setup_.story) {
      // Progress a load gave back is not something that happened to the player.
      std::string told = setup_.story();
      // The exchange clears the flag whatever it was, so a load silences exactly one telling. The
      // story has already been asked for by then and its text is dropped, not kept for later.
      if (!std::exchange(quietStory_, false)) out << told;
    }
    last_ = std::move(now);
  }

  // The flush writes frames that passed after the last recorded line, which no later line would
  // bring out. One failure is enough for exit code 1.
  int Finish(std::ostream& out) {
    recorder_.Flush();
    Emit(out, std::to_string(passed_) + " passed, " + std::to_string(failed_) + " failed\n");
    return failed_ ? 1 : 0;
  }

  // What the screen shows goes into the transcript too; a line saying why, when it stops for
  // a write that failed.
  std::string Transcribe(std::string_view shown) {
    // Returns an empty string while writing goes well, so callers can append or print the result
    // without checking it.
    transcript_.Write(shown);
    return Stopped();
  }
  // Text for the screen, written to `out` and the transcript.
  void Emit(std::ostream& out, const std::string& text) {
    out << text;
    // When the output is teed, `out` already feeds the transcript, and writing the text again
    // would put it there twice. Only the failure message is then left to fetch.
    out << (setup_.transcriptTeed ? Stopped() : Transcribe(text));
  }

  bool Paused() const { return paused_; }
  // Time runs by itself: on a terminal, or with a front beside the console.
  bool RealTime() const { return setup_.terminal || setup_.beside.has_value(); }
  double Speed() const { return speed_; }
  Session& GetSession() { return session_; }

 private:
  // Prints the reason, counts a failure and returns true, which to Handle's callers means "go on".
  // Handlers can therefore end with `return Refuse(...)`.
  bool Refuse(std::ostream& out, const std::string& why) {
    ++failed_;
    out << "stdin:" << lineNumber_ << ": " << why << "\n";
    return true;
  }

  void Run(const Command& c, std::ostream& out) {
    // A player's tap lands on the interstitial, not on what is under it, as on a phone; the
    // line is refused, and not recorded. Scripts tap where they like.
    if (c.Name() == "click" || c.Name() == "slide")
      if (const hm::Status reachable = verbs::ControlsReachable(session_); !reachable) {
        Refuse(out, c.source + " failed: the tap does not reach the " + (c.Name() == "click" ? "button" : "slider") +
                        ": " + reachable.Why());
        // A refused tap still goes through the accounting, so the other front is published to as
        // after a line that ran.
        AfterTime(out);
        return;
      }
    // Written before the line runs, so lines that fail are in the record as well and a replay
    // repeats them.
    recorder_.Line(c.source);
    framesSinceLine_ = 0;
    // The echo is off because Handle or the terminal has already shown the line; a check that
    // holds answers "ok".
    RunLine(session_, c, "stdin", out, passed_, failed_, false, true);
    AfterTime(out);
  }

  // Common end of a line, a frame and a step. A failed scene load is told before the changes it
  // left, and the other front is published to last, when the accounting is done.
  void AfterTime(std::ostream& out) {
    if (setup_.takeLoadFailure && setup_.takeLoadFailure()) out << "a scene could not be loaded\n";
    Account(out);
    if (setup_.beside) setup_.beside->publish();
  }

  bool Help(const std::vector<Token>& words, std::ostream& out) {
    if (words.size() == 1) {
      out << "The lines a player needs (help VERB tells more of one, help all lists every line, help test the checks):\n"
             "  look                 what is on screen; look buttons: what you can tap, look volumes: where you can walk\n"
             "  click ID             taps a button: click playButton starts the level\n"
             "  enter ID             walks into a trigger volume: enter checkpoint1 reaches the first checkpoint\n"
             "  slide ID VALUE       moves a slider: slide musicSlider 0.5\n"
             "  ads close            closes the advert on screen (the status line says when there is one)\n"
             "  status               where you are: the scene, lives, coins, cups and the clock\n"
             "  pause, resume        stops the game's time and lets it run again (step N while paused)\n"
             "  speed X              runs time X times as fast (0.1 to 10)\n"
             "  picture FILE         draws the scene into a PNG file\n"
             "Ctrl-D or Ctrl-C twice ends the game, and so does\n"
             "  quit\n";  // last, alone: a program feeding the console waits for this line
      return true;
    }
    // One flag picks the half of the verb table to print: the checks for `test`, the other verbs
    // for `all`. The console words follow only for `all`, which leaves "  quit" as its last line.
    if (words.size() == 2 && (words[1].text == "all" || words[1].text == "test")) {
      const bool tests = words[1].text == "test";
      out << (tests ? "Checks a line can make, each holding or failing (help expect label tells more of one):\n"
                    : "Lines of a session script, one at a time (help VERB tells more of one; help test lists the "
                      "checks):\n");
      for (const Verb& v : VerbTable())
        if (v.IsExpectation() == tests) out << "  " << v.usage << "\n";
      if (!tests) {
        out << "and here also:\n";
        for (const ConsoleWordRow& w : kConsoleWords) out << "  " << w.usage << "\n";
      }
      return true;
    }
    // The words are joined again because a verb's name may hold a space: `help expect label` looks
    // up "expect label".
    std::string name;
    for (std::size_t i = 1; i < words.size(); ++i) name += (i > 1 ? " " : "") + words[i].text;
    if (const VerbHelp* w = ConsoleWord(name)) {
      out << w->name << "\n  " << w->meaning << "\n  e.g. " << w->example << "\n";
      return true;
    }
    if (std::string text = HelpText(name); !text.empty()) {
      out << text;
      return true;
    }
    std::vector<std::string> names;
    for (const Verb& v : VerbTable()) names.emplace_back(v.name);
    for (const ConsoleWordRow& w : kConsoleWords) names.emplace_back(w.help.name);
    // The suggestion is sought among script verbs and console words alike. An unknown name counts
    // as a failure of the session.
    const std::string near = hm::ClosestName(name, names);
    return Refuse(out, "no verb '" + name + "'" + (near.empty() ? "" : " (did you mean '" + near + "'?)"));
  }

  // transcript FILE|off.
  bool TranscriptWord(const std::vector<Token>& words, std::ostream& out) {
    if (words.size() == 1) {
      out << (transcript_.IsOpen() ? "the screen is written to " + transcript_.File().string() + " (transcript off stops)"
                                   : std::string("no transcript is written (transcript FILE starts one)"))
          << "\n";
      return true;
    }
    if (words.size() != 2) return Refuse(out, "use: transcript FILE|off");
    // Quoted, "off" is a file name like another, so a transcript can be written to a file called
    // off.
    if (!words[1].quoted && words[1].text == "off") {
      if (!transcript_.IsOpen()) return Refuse(out, "no transcript is written");
      // Its last line, on the screen and in the file.
      const std::string last = "stopped writing the screen to " + transcript_.File().string() + "\n";
      // Teed, the line reaches the file through `out`, so writing it here too would double it. For
      // the same reason the file is closed only after the line is printed.
      if (!setup_.transcriptTeed) transcript_.Write(last);
      out << last;
      transcript_.Close();
      return true;
    }
    // The session's own files, that is the record, the history and the two stores, are handed to
    // Open as paths to keep off.
    std::vector<std::filesystem::path> keepOff;
    for (const auto& own : {setup_.record, setup_.history}) if (own) keepOff.push_back(*own);
    if (setup_.data) for (const char* store : {"save.db", "preferences.db"}) keepOff.push_back(*setup_.data / store);
    // Read before Open, which may change the file, so the answer can name the one no longer
    // written.
    const std::filesystem::path was = transcript_.IsOpen() ? transcript_.File() : std::filesystem::path();
    if (const hm::Status opened = transcript_.Open(words[1].text, keepOff); !opened)
      return Refuse(out, "transcript " + words[1].text + " failed: " + opened.Why());
    out << "the screen is written to " << words[1].text
        << (was.empty() ? std::string() : " (no longer to " + was.string() + ")") << " until transcript off\n";
    return true;
  }

  // save NAME, load NAME, saves.
  bool CopyWord(const std::vector<Token>& words, std::ostream& out) {
    const std::string& head = words[0].text;
    if (head == "saves") {
      if (words.size() != 1) return Refuse(out, "use: saves");
      if (!setup_.data) return Refuse(out, "this session keeps no saves");
      const std::vector<CopyEntry> copies = ListProgressCopies(*setup_.data);
      if (copies.empty()) out << "no saves yet (save NAME keeps one)\n";
      for (const CopyEntry& c : copies) {
        out << "  " << c.name;
        // The time only for a person: piped play prints the same for the same input.
        if (setup_.terminal && c.when != 0) {
          char when[32];
          // If the time cannot be converted or formatted, the save is listed by name alone.
          std::tm local {};
          if (localtime_r(&c.when, &local) && std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local) > 0)
            out << "  (" << when << ")";
        }
        out << "\n";
      }
      return true;
    }
    if (words.size() != 2) return Refuse(out, "use: " + head + " NAME");
    const std::string& name = words[1].text;
    if (!setup_.data) return Refuse(out, head + " " + name + " failed: this session keeps no saves");
    if (head == "save") {
      // A save adds nothing to the record; of the words handled here only load does.
      hm::Result<SavedCopy> made = SaveProgressCopy(engine_, *setup_.data, name);
      if (!made) return Refuse(out, "save " + name + " failed: " + made.Why());
      out << (made->replaced ? "replaced the save " : "saved ") << name << ": " << Count(made->values, "saved value")
          << " and " << Count(made->preferences, "preference") << "\n";
      return true;
    }
    // Loading returns to the menu, so it is held to the same rule as a tap. The check comes before
    // LoadProgressCopy, so a load refused here leaves the stores as they were.
    if (const hm::Status reachable = verbs::ControlsReachable(session_); !reachable)
      return Refuse(out, "load " + name + " failed: " + reachable.Why());
    hm::Result<LoadedCopy> loaded = LoadProgressCopy(engine_, *setup_.data, name);
    if (!loaded) return Refuse(out, "load " + name + " failed: " + loaded.Why());
    // A replay gives the stores the same values with set lines, and goes to the menu too.
    recorder_.Line("# load " + name);
    // Writes one value as a script line, such as `set save "coins" 12` for an Int; other types are
    // written as a float. The key is quoted so that one with spaces stays a single word.
    auto set = [&](const char* store, const hm::StoredValue& v) {
      recorder_.Line(std::string("set ") + store + " " + QuoteText(v.key) + " " +
                     (v.type == hm::StoreValueType::Int ? std::to_string(v.intValue) : FormatFloat(v.floatValue)));
    };
    // Keys the loaded save does not hold are recorded as absent; without these lines a replay
    // would keep their old values.
    for (const std::string& key : loaded->saveRemoved) recorder_.Line("set save " + QuoteText(key) + " absent");
    for (const hm::StoredValue& v : loaded->saveSet) set("save", v);
    for (const std::string& key : loaded->prefRemoved) recorder_.Line("set pref " + QuoteText(key) + " absent");
    for (const hm::StoredValue& v : loaded->prefSet) set("pref", v);
    // Removed and set keys of both stores are added up: one key removed and two set read "3 values
    // changed".
    const std::size_t changed =
        loaded->saveRemoved.size() + loaded->saveSet.size() + loaded->prefRemoved.size() + loaded->prefSet.size();
    out << "loaded the save " << name << " (" << Count(changed, "value") << " changed); back to the menu\n";
    // The menu is reached through an ordinary command, so Run records it after the set lines and
    // the replay ends up in the same scene.
    const hm::Result<std::optional<Command>> menu = ParseLine("scene 0", lineNumber_);
    if (!menu || !*menu) return Refuse(out, menu ? "no scene line" : menu.Why());
    // Set just before Run, whose accounting uses it up. Any earlier and a refusal in between could
    // leave it set to silence a later line.
    quietStory_ = true;
    Run(**menu, out);
    return true;
  }

  // The line saying the transcript stopped for a write that failed, once.
  std::string Stopped() {
    // A Status is true when all is well, so the text is empty unless a write has failed.
    const hm::Status failure = transcript_.TakeFailure();
    return failure ? std::string() : failure.Why() + "\n";
  }

  // Adds an "s" except for one: "0 values", "1 value", "2 values".
  static std::string Count(std::size_t n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  }

  // pause, resume, step, speed, picture.
  bool TimeWord(const std::vector<Token>& words, std::ostream& out) {
    // Gets every console word but help and quit, which Handle deals with first. What no branch
    // below takes is `speed`.
    const std::string& head = words[0].text;
    if (head == "transcript") return TranscriptWord(words, out);
    if (head == "save" || head == "load" || head == "saves") return CopyWord(words, out);
    if (head == "picture") {
      if (words.size() != 2) return Refuse(out, "use: picture FILE");
      // Turned into a script line, with the name quoted so that spaces in it survive the parsing.
      hm::Result<std::optional<Command>> c = ParseLine("look --picture " + QuoteText(words[1].text), lineNumber_);
      if (!c) return Refuse(out, c.Why());
      if (!*c) return Refuse(out, "use: picture FILE");
      Command& look = **c;
      // Run records the source, and `picture` is a word scripts do not know, so the record must
      // hold the form with look.
      look.source = "look --picture " + QuoteText(words[1].text);
      Run(look, out);
      return true;
    }
    if (head == "pause" || head == "resume") {
      if (words.size() != 1) return Refuse(out, "use: " + head);
      // With no clock running there is nothing to pause. This is only said, not counted as a
      // failure, so the same lines can be piped in.
      if (!RealTime()) {
        out << "time passes here only on frames, seconds and step\n";
        return true;
      }
      paused_ = head == "pause";
      out << (paused_ ? "paused at frame " : "running from frame ") << engine_.FrameCount()
          << (paused_ ? " (step N lets frames pass, resume runs again)" : "") << "\n";
      return true;
    }
    if (head == "step") {
      std::int64_t n = 1;
      if (words.size() > 2) return Refuse(out, "use: step [N]");
      if (words.size() == 2) {
        // A quoted number is not taken as a count. Zero and negative counts are refused along with
        // those above the maximum.
        const auto v = words[1].quoted ? std::nullopt : ParseWhole(words[1].text);
        if (!v || *v < 1 || *v > kMaxStep)
          return Refuse(out, "'" + words[1].text + "' is not a frame count (1 to " + std::to_string(kMaxStep) + ")");
        n = *v;
      }
      // Where time runs by itself, step needs a pause first. In plain piped play it is allowed at
      // any moment.
      if (RealTime() && !paused_) return Refuse(out, "step runs frames while paused; pause first");
      session_.MarkTimeAdvance();
      // The frames run straight on the engine, without accounting for each: `step 10` prints one
      // report of what differs after all ten.
      for (std::int64_t i = 0; i < n; ++i) {
        engine_.Frame();
        recorder_.Frames(1);
      }
      // Not zero, so a frame that follows after resume continues this run and does not mark a new
      // advance.
      framesSinceLine_ = n;
      AfterTime(out);
      return true;
    }
    // speed
    if (words.size() != 2) return Refuse(out, "use: speed X");
    const auto v = words[1].quoted ? std::nullopt : ParseNumber(words[1].text);
    // Written as a negated range so that a NaN, which fails every comparison, is refused too.
    if (!v || !(*v >= kMinSpeed && *v <= kMaxSpeed))
      return Refuse(out, "'" + words[1].text + "' is not a speed from 0.1 to 10");
    if (!RealTime()) {
      out << "time passes here only on frames, seconds and step\n";
      return true;
    }
    speed_ = *v;
    out << "real time runs at " << FormatFloat(static_cast<float>(speed_)) << " times its pace\n";
    return true;
  }

  static std::string QuoteText(const std::string& s) { return hm::QuoteText(s); }
  static std::string FormatFloat(float f) { return hm::FormatFloat(f); }

  // Members are built in this order: engine_ must stand before last_, whose first snapshot is
  // taken through it.
  const ConsoleSetup& setup_;
  Session& session_;
  hm::Engine& engine_;
  ScreenSnapshot last_;
  Recorder recorder_;
  Transcript ownTranscript_;
  // The caller's transcript when one is given, else ownTranscript_, so the rest of the class need
  // not tell them apart.
  Transcript& transcript_;
  int lineNumber_ = 0, passed_ = 0, failed_ = 0;
  // Frames since the last line that ran; see Frame, which marks a time advance only at zero.
  std::int64_t framesSinceLine_ = 0;
  bool paused_ = false;
  bool quietStory_ = false;
  double speed_ = 1;
};

// ---------------------------------------------------------------------------
// The terminal: ConsoleTerminal edits the line at the bottom; above it the status line,
// and above that whatever the game and the lines print.

std::string Drain(std::ostringstream& s) {
  // Empties the stream after reading it, so text is shown once and not again on the next pass.
  std::string text = s.str();
  s.str({});
  return text;
}

int RunTerminal(Console& console, const ConsoleSetup& setup) {
  std::ostream& out = *setup.out;
  Session& session = console.GetSession();
  // The completion callback holds its own copy of the data path but only a reference to the
  // session, which must live as long as the terminal.
  hm::Result<std::unique_ptr<ConsoleTerminal>> opened = ConsoleTerminal::Open(
      setup.history,
      [&session, data = setup.data](const std::string& before, const std::string& word) {
        return CompletionCandidates(session, before, word, data ? &*data : nullptr);
      },
      out);
  if (!opened) {
    std::cerr << "hollowmere: " << opened.Why() << "\n";
    // Returned before any frame or line has run, so there is no summary and nothing to finish.
    return 2;
  }
  std::unique_ptr<ConsoleTerminal> terminal = std::move(opened).Value();
  std::ostringstream said;  // what lines and frames print, shown between them
  session.displayNames = true;
  auto statusLine = [&] {
    std::string line = session.hooks.status ? session.hooks.status(session) : std::string();
    if (console.Paused()) line += " | paused (resume runs on)";
    if (console.Speed() != 1) line += " | speed " + hm::FormatFloat(static_cast<float>(console.Speed()));
    return line;
  };
  const auto started = Clock::now();
  std::string start = setup.trace ? Drain(*setup.trace) : std::string();
  terminal->Start(start + "The game runs by itself. 'look' shows the screen, 'help' the lines, 'pause' stops time, "
                          "'quit' ends.\n",
                  statusLine());

  // What the game and the lines printed goes on screen, and into the transcript.
  auto show = [&] {
    // The trace goes before what the lines and frames said. A transcript failure is added to the
    // text after the write, so it appears on screen only.
    std::string text = (setup.trace ? Drain(*setup.trace) : std::string()) + Drain(said);
    text += console.Transcribe(text);
    terminal->Show(text);
  };
  // When the next frame is due. It is moved on by one period for each frame run.
  auto next = Clock::now();
  bool ended = false;
  std::deque<std::string> typed;
  std::vector<ConsoleSetup::Line> pageLines;
  while (!ended && !(setup.stop && *setup.stop)) {
    // Worked out anew on each pass, so a new speed counts from the next frame on: a frame of 0.02
    // s at speed 2 comes every 0.01 s.
    const auto period = std::chrono::duration<double>(session.GetEngine().FrameLength() / console.Speed());
    // A page beside the console is answered within a few frames even while paused.
    int wait = setup.beside ? 20 : 250;
    if (!console.Paused()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      // A frame already late gives a negative rest, which becomes 0. With 35 ms left the wait is
      // 35 ms, or 20 beside a page, so input, the page and the stop flag are looked at in between.
      wait = static_cast<int>(std::clamp<long long>(left, 0, wait));
    }
    terminal->Wait(wait);
    // Taken once after the wait and used twice below, so lines and the frame that follows them
    // belong to the same moment.
    const bool due = !console.Paused() && Clock::now() >= next;
    // A line is acted on at the next frame; paused, at once.
    for (const std::string& line : terminal->TakeLines())
      if (!ended) typed.push_back(line);
    if (due || console.Paused()) {
      // Lines from the other front run before the typed ones. After a quit from either side, the
      // rest are not carried out.
      if (setup.beside) {
        pageLines.clear();
        setup.beside->take(pageLines);
        for (const ConsoleSetup::Line& line : pageLines) {
          if (ended) break;
          if (!console.HandleBeside(line, said)) ended = true;
        }
      }
      while (!typed.empty() && !ended) {
        std::string line = std::move(typed.front());
        typed.pop_front();
        // The terminal already shows the typed line, so it goes to the transcript only. What is
        // added to `said` is at most the message that writing stopped.
        said << console.Transcribe("> " + line + "\n");  // as the screen shows it, at the prompt
        if (!console.Handle(line, said)) ended = true;
      }
    }
    if (due && !ended) {
      console.Frame(said);
      // Counted from the due time, not from now, so small delays are made up and the average pace
      // holds: a frame 5 ms late leaves the next one 5 ms closer. After a long pause the reset
      // below drops the backlog.
      next += std::chrono::duration_cast<Clock::duration>(period);
      // Behind by more than a moment (the machine was busy, a line ran long): no rush to catch up.
      if (Clock::now() - next > std::chrono::milliseconds(250)) next = Clock::now();
    }
    show();
    terminal->SetStatus(statusLine());
    if (terminal->Ended() && !ended) {
      // Lines typed just before the end are still carried out.
      for (const std::string& line : terminal->TakeLines()) typed.push_back(line);
      while (!typed.empty() && !ended) {
        std::string line = std::move(typed.front());
        typed.pop_front();
        said << console.Transcribe("> " + line + "\n");
        if (!console.Handle(line, said)) ended = true;
      }
      show();
      ended = true;
    }
  }
  // The terminal is given up before the summary is written, so the last lines go straight to the
  // output and not through the line editor.
  terminal->Close();
  terminal.reset();
  // Takes what the trace received after the last show, which would otherwise be lost.
  std::string last = setup.trace ? Drain(*setup.trace) : std::string();
  if (setup.summary) last += setup.summary(std::chrono::duration<double>(Clock::now() - started).count()) + "\n";
  console.Emit(out, last);
  return console.Finish(out);
}

}  // namespace

namespace {

// Files and folders whose path starts with `word` (a folder's name ends with '/').
std::vector<std::string> FileNames(const std::string& word) {
  namespace fs = std::filesystem;
  // Only the folder part decides what is listed: for "shots/le" the entries of shots/ are
  // returned, each with "shots/" in front, and "le" itself is not compared here.
  const std::size_t slash = word.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : word.substr(0, slash + 1);
  std::vector<std::string> out;
  // Errors go into the code instead of being thrown, so a missing or unreadable folder just gives
  // no names.
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end;
  // The limit keeps a completion quick in a very large folder.
  for (int n = 0; !ec && it != end && n < 5000; it.increment(ec), ++n) {
    const std::string name = it->path().filename().string();
    // Hidden names are left out unless the last part of the word itself starts with a dot, as in
    // "shots/.c".
    if (name.starts_with(".") && !word.substr(folder.size()).starts_with(".")) continue;
    out.push_back(folder + name + (it->is_directory(ec) ? "/" : ""));
  }
  return out;
}

// Ids of the active objects that `want` accepts. Objects without an id are passed over, as a line
// could not name them, and `want` is not asked about them.
template <typename Want>
std::vector<std::string> ActiveIds(Session& s, Want want) {
  std::vector<std::string> out;
  s.GetEngine().ForEachObject([&](hm::SceneObject& o) {
    if (!o.id.empty() && o.IsActive() && want(o)) out.push_back(o.id);
  });
  return out;
}

}  // namespace

// Chooses by the words already complete before the cursor: none offers verbs, and otherwise the
// first word and the count decide. Apart from file names, `word` is not used to narrow the list.
std::vector<std::string> CompletionCandidates(Session& s, const std::string& before, const std::string& word,
                                              const std::filesystem::path* data) {
  // If the text before the word cannot be split, nothing is offered.
  const hm::Result<std::vector<Token>> read = Tokenize(before);
  std::vector<std::string> out;
  if (!read) return out;
  const std::vector<Token>& words = *read;
  const auto verbs = [&] {
    // Only the first word of a verb's name is offered here, and the checks are gathered under a
    // single "expect".
    for (const Verb& v : VerbTable())
      if (!v.IsExpectation()) out.emplace_back(v.name.substr(0, v.name.find(' ')));
    out.emplace_back("expect");
    for (const ConsoleWordRow& w : kConsoleWords) out.emplace_back(w.help.name);
  };
  if (words.empty()) {
    verbs();
    return out;
  }
  const std::string& head = words[0].text;
  const std::size_t n = words.size();
  if (head == "help" && n == 1) {
    verbs();
    out.emplace_back("test");
    return out;
  }
  if (head == "expect") {
    // The 7 skips "expect " with its space, so "expect label" is offered as "label". This relies
    // on the names of all checks starting that way.
    if (n == 1)
      for (const Verb& v : VerbTable())
        if (v.IsExpectation()) out.emplace_back(v.name.substr(7));
    if (n == 2) return ActiveIds(s, [](hm::SceneObject&) { return true; });
    return out;
  }
  // Offers only buttons that are enabled and interactable; slide and enter below narrow their
  // lists in the same manner.
  if (n == 1 && head == "click")
    return ActiveIds(s, [](hm::SceneObject& o) {
      const auto* b = o.Get<hm::Button>();
      return b && b->IsEnabled() && b->interactable;
    });
  if (n == 1 && head == "slide")
    return ActiveIds(s, [](hm::SceneObject& o) {
      const auto* sl = o.Get<hm::Slider>();
      return sl && sl->IsEnabled() && sl->interactable;
    });
  if (n == 1 && head == "enter")
    return ActiveIds(s, [](hm::SceneObject& o) {
      const auto* t = o.Get<hm::TriggerVolume>();
      return t && t->IsEnabled();
    });
  if ((n == 1 && head == "picture") || (n == 2 && head == "look" && words[1].text == "--picture"))
    return FileNames(word);
  // Existing names are offered for save as well, since saving under one replaces it. Without a
  // data folder the list is empty.
  if (n == 1 && (head == "load" || head == "save")) {
    if (data)
      for (const CopyEntry& c : ListProgressCopies(*data)) out.push_back(c.name);
    return out;
  }
  if (n == 1 && head == "transcript") {
    out = FileNames(word);
    out.emplace_back("off");
    return out;
  }
  if (n == 1 && head == "look") {
    out = {"all", "buttons", "changed", "volumes", "--picture"};
    for (std::string& id : ActiveIds(s, [](hm::SceneObject&) { return true; })) out.push_back(std::move(id));
    return out;
  }
  if (n == 1 && head == "ads") return {"ready", "notready", "close", "complete", "leave"};
  // The second argument is written as component type and member, so it depends on the object
  // already named. An unknown id, or a component without a registered type, adds nothing.
  if (n == 2 && (head == "call" || head == "fire")) {
    if (const hm::SceneObject* o = s.GetEngine().FindById(words[1].text))
      for (const auto& comp : o->Components())
        if (const hm::ComponentType* type = s.Registry().TypeOf(*comp)) {
          if (head == "call")
            for (const auto& op : type->Operations()) out.push_back(type->Name() + "." + op.name);
          else
            for (const auto& f : type->Fields())
              if (f.kind.tag == hm::ValueTag::Event) out.push_back(type->Name() + "." + f.name);
        }
    return out;
  }
  if (n == 1 && (head == "call" || head == "fire"))
    return ActiveIds(s, [](hm::SceneObject& o) { return !o.Components().empty(); });
  // Words that take no id: nothing to offer.
  if (head == "pause" || head == "resume" || head == "step" || head == "speed" || head == "quit" || head == "frames" ||
      head == "seconds" || head == "status" || head == "saves" || head == "scene" || n > 1)
    return out;
  // For the remaining verbs the first argument is taken to be an object, so the active ids are
  // offered.
  return ActiveIds(s, [](hm::SceneObject&) { return true; });
}

std::string StripControls(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Unsigned, so that bytes of UTF-8 text, 0x80 and above, count as large values below and are
    // kept.
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == '\x1b') {
      // ESC [ parameters final-byte; ESC O and one key (an arrow in application mode); or ESC
      // and one more character.
      if (i + 1 < line.size() && line[i + 1] == '[') {
        // Moves past "ESC [" and on to the final byte, which the loop's own step then skips: for
        // "ESC [ D" it stops on D at once. A sequence cut short swallows the rest of the line.
        i += 2;
        while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7e)) ++i;
      } else {
        // Stops on the last character of the sequence, and the loop steps over it: 2 for "ESC O
        // P", 1 for "ESC x". An ESC at the end of the line moves past the end and the loop
        // finishes.
        i += i + 1 < line.size() && line[i + 1] == 'O' ? 2 : 1;
      }
      continue;
    }
    // A tab becomes a space so that the words around it stay apart. Other control characters
    // vanish, including the carriage return of a line ended by CR LF.
    if (c == '\t') out += ' ';
    else if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
  }
  return out;
}

// A failure of any command is counted, but only checks count as passed, so a click that works
// changes neither number. Failures read like "stdin:4: click playButton failed: ...", with the
// line number from the command.
void RunLine(Session& session, const Command& c, const std::string& where, std::ostream& out, int& passed,
             int& failed, bool echo, bool sayOk) {
  if (echo && !c.IsExpectation()) out << "> " << c.source << "\n";
  const Session::Result r = session.Execute(c);
  out << r.output;
  if (!r.ok) {
    ++failed;
    out << where << ":" << c.line << ": " << c.source << " failed: " << r.message << "\n";
  } else if (r.expectation) {
    ++passed;
    if (sayOk) out << "ok\n";
  }
}

// Real time beside another front, from a pipe, a file or nothing: lines are read as they come
// (and echoed), the end of the input ends nothing, and the game runs until quit or a signal.
int RunBeside(Console& console, const ConsoleSetup& setup) {
  std::ostream& out = *setup.out;
  Session& session = console.GetSession();
  // Input is read from the descriptor, so only when the setup's stream is std::cin. With any other
  // stream no lines are read and the game runs on the other front alone.
  const bool readStdin = setup.in == &std::cin;
  bool inputOpen = readStdin;
  std::string pending;
  std::vector<std::string> lines;
  bool ended = false;
  auto next = Clock::now();
  while (!ended && !(setup.stop && *setup.stop)) {
    const auto period = std::chrono::duration<double>(session.GetEngine().FrameLength() / console.Speed());
    // The longest wait, so the other front and the stop flag are looked at about every 20 ms even
    // while paused.
    int wait = 20;
    if (!console.Paused()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      wait = static_cast<int>(std::clamp<long long>(left, 0, wait));
    }
    // poll ignores an entry whose descriptor is -1, so once the input has ended this is only a
    // timed wait.
    pollfd p{inputOpen ? STDIN_FILENO : -1, POLLIN, 0};
    const int ready = poll(&p, 1, wait);
    lines.clear();
    // A hang-up or error is read as well: the read then returns 0 or fails, and that closes the
    // input.
    if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[4096];
      // Read directly and not through std::cin, whose buffer could hold lines that poll knows
      // nothing of.
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR) inputOpen = false;  // the input ended: the game goes on
      // Only whole lines are taken. "look\ncli" gives "look", and "cli" waits for the rest to
      // arrive.
      for (std::size_t at; (at = pending.find('\n')) != std::string::npos;) {
        lines.push_back(pending.substr(0, at));
        pending.erase(0, at + 1);
      }
      // A last line without a line break is still carried out once the input has ended.
      if (!inputOpen && !pending.empty()) lines.push_back(std::exchange(pending, {}));
    }
    const bool due = !console.Paused() && Clock::now() >= next;
    if (due || console.Paused()) {
      std::vector<ConsoleSetup::Line> pageLines;
      setup.beside->take(pageLines);
      for (const ConsoleSetup::Line& line : pageLines) {
        if (ended) break;
        if (!console.HandleBeside(line, out)) ended = true;  // echoed as "> LINE", like a line read
      }
    }
    // Lines read here run in the pass they arrive in, without waiting for the next frame as those
    // of the other front do.
    for (const std::string& line : lines) {
      if (ended) break;
      if (!console.Handle(line, out)) ended = true;
    }
    if (due && !ended) {
      console.Frame(out);
      next += std::chrono::duration_cast<Clock::duration>(period);
      if (Clock::now() - next > std::chrono::milliseconds(250)) next = Clock::now();
    }
    console.Emit(out, {});  // says when the transcript stopped
    out.flush();
  }
  return console.Finish(out);
}

int RunConsole(const ConsoleSetup& given) {
  // A copy, because the output and transcript may be replaced below. The console and the loops
  // refer to this copy, so it must live until they return.
  ConsoleSetup setup = given;
  // Piped, a transcript is what goes out: a caller that did not pass the output through one
  // (with the trace) gets the console's own lines in it.
  Transcript own;
  std::optional<TranscriptTee> tee;
  std::optional<std::ostream> teed;
  if (!setup.terminal && !setup.transcriptTeed) {
    if (!setup.transcript) setup.transcript = &own;
    // From here on, what is written to the setup's output also passes through the transcript. The
    // tee, its stream and `own` are declared before the console, so they outlive it.
    tee.emplace(setup.out->rdbuf(), *setup.transcript);
    teed.emplace(&*tee);
    setup.out = &*teed;
    setup.transcriptTeed = true;
  }
  Console console(setup);
  // Opened before any line is read, so a record that cannot be written ends the session with
  // nothing played.
  if (const hm::Status recording = console.OpenRecord(); !recording) {
    std::cerr << "hollowmere: " << recording.Why() << "\n";
    return 2;
  }
  // Tested first, because the terminal loop also serves a front beside the console; RunBeside is
  // for one without a terminal.
  if (setup.terminal) return RunTerminal(console, setup);
  if (setup.beside) return RunBeside(console, setup);
  std::ostream& out = *setup.out;
  std::string line;
  // Flushed before each read, so a program feeding a pipe sees every answer before it sends on.
  while (out.flush() && std::getline(*setup.in, line)) {
    // The answer is kept until after Emit, so a transcript that stopped writing is reported even
    // when this line was quit.
    const bool more = console.Handle(line, out);
    console.Emit(out, {});
    if (!more) break;
  }
  return console.Finish(out);
}

}  // namespace hollowmere
