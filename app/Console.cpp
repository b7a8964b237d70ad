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
#include <deque>
#include <fstream>
#include <iostream>
#include <set>
#include <utility>
#include <vector>

#include <editline/readline.h>

#include "Changes.h"
#include "Help.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "scene/Registry.h"

namespace hollowmere {

namespace {

using Clock = std::chrono::steady_clock;

// The words only the console knows, with their help. `quit` comes last: a program feeding
// the console waits for the line "  quit" to know that every line before `help` is done.
struct ConsoleWordRow {
  std::string_view usage;
  VerbHelp help;
};
constexpr ConsoleWordRow kConsoleWords[] = {
    {"help [VERB]", {"help", "lists every line form; help VERB tells what one does", "help click"}},
    {"pause", {"pause", "stops the game's time (on a terminal, where it runs by itself)", "pause"}},
    {"resume", {"resume", "lets the game's time run again", "resume"}},
    {"step [N]", {"step", "while paused, lets N frames pass (1 when N is not given)", "step 10"}},
    {"speed X",
     {"speed", "runs real time X times as fast (0.1 to 10; the game's own time scale is not touched)", "speed 0.5"}},
    {"picture FILE", {"picture", "draws the scene from above into a PNG file, as look --picture FILE does", "picture level.png"}},
    {"quit", {"quit", "ends the session (so does the end of the input, or Ctrl-D)", "quit"}},
};

constexpr double kMinSpeed = 0.1, kMaxSpeed = 10;
constexpr std::int64_t kMaxStep = 100'000;

const VerbHelp* ConsoleWord(std::string_view name) {
  for (const ConsoleWordRow& w : kConsoleWords)
    if (w.help.name == name) return &w.help;
  return nullptr;
}

// Keys whose labels change by themselves every second and are on the status line.
std::set<std::string> QuietKeys(const Session& s) {
  std::set<std::string> quiet;
  if (s.GetEngine().FindById("timerLabel")) quiet.insert("timerLabel");
  return quiet;
}

// Writes the lines of a session, with the frames that passed before each, as a script.
class Recorder {
 public:
  bool Open(const std::filesystem::path& file, const std::string& header, std::ostream& err) {
    out_.open(file, std::ios::binary | std::ios::trunc);
    if (!out_) {
      err << "hollowmere: cannot write the record " << file.string() << "\n";
      return false;
    }
    out_ << header;
    out_.flush();
    return true;
  }
  void Frames(std::int64_t n) { pending_ += n; }
  void Line(const std::string& line) {
    if (!out_.is_open()) return;
    Flush();
    out_ << line << "\n";
    out_.flush();
  }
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
  explicit Console(const ConsoleSetup& s)
      : setup_(s), session_(*s.session), engine_(s.session->GetEngine()), last_(TakeSnapshot(engine_)) {}

  bool OpenRecord(std::ostream& err) {
    return !setup_.record || recorder_.Open(*setup_.record, setup_.recordHeader, err);
  }

  // One line as typed or read; what it prints goes to `out`. False when it asks to quit.
  bool Handle(std::string line, std::ostream& out) {
    ++lineNumber_;
    if (lineNumber_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // a byte-order mark, as in a script
    line = StripControls(line);
    std::string error;
    const std::vector<Token> words = Tokenize(line, error);
    if (error.empty() && words.empty()) return true;  // blank, or a comment
    if (!setup_.terminal) out << "> " << line << "\n";
    if (error.empty() && !words[0].quoted) {
      const std::string& head = words[0].text;
      if (head == "quit" || head == "exit") return words.size() == 1 ? false : Refuse(out, "use: quit");
      if (head == "help") return Help(words, out);
      if (ConsoleWord(head)) return TimeWord(words, out);
    }
    auto c = ParseLine(line, lineNumber_, error);
    if (!error.empty()) {
      ++failed_;
      out << "stdin:" << lineNumber_ << ": " << error << "\n";
      return true;
    }
    if (!c) return true;
    Run(*c, out);
    return true;
  }

  // A line of the other front's input: recorded and run, with nothing said.
  void HandleQuiet(const std::string& line) {
    std::string error;
    auto c = ParseLine(line, lineNumber_ + 1, error);
    if (!c) return;
    recorder_.Line(c->source);
    framesSinceLine_ = 0;
    static_cast<void>(session_.Execute(*c));  // a refusal (the character is down) is the player's, not a fault
  }

  // One line of the other front.
  bool HandleBeside(const ConsoleSetup::Line& line, std::ostream& out) {
    if (line.quiet) {
      HandleQuiet(line.text);
      return true;
    }
    if (setup_.terminal) out << "page: " << line.text << "\n";
    return Handle(line.text, out);
  }

  // Lets one frame pass and tells what changed by itself.
  void Frame(std::ostream& out) {
    if (framesSinceLine_ == 0) session_.MarkTimeAdvance();
    engine_.Frame();
    ++framesSinceLine_;
    recorder_.Frames(1);
    AfterTime(out);
  }

  void Account(std::ostream& out) {
    ScreenSnapshot now = TakeSnapshot(engine_);
    out << DescribeChanges(last_, now, QuietKeys(session_));
    last_ = std::move(now);
  }

  int Finish(std::ostream& out) {
    recorder_.Flush();
    out << passed_ << " passed, " << failed_ << " failed\n";
    return failed_ ? 1 : 0;
  }

  bool Paused() const { return paused_; }
  // Time runs by itself: on a terminal, or with a front beside the console.
  bool RealTime() const { return setup_.terminal || setup_.beside.has_value(); }
  double Speed() const { return speed_; }
  Session& GetSession() { return session_; }

 private:
  bool Refuse(std::ostream& out, const std::string& why) {
    ++failed_;
    out << "stdin:" << lineNumber_ << ": " << why << "\n";
    return true;
  }

  void Run(const Command& c, std::ostream& out) {
    recorder_.Line(c.source);
    framesSinceLine_ = 0;
    RunLine(session_, c, "stdin", out, passed_, failed_, false, true);
    AfterTime(out);
  }

  void AfterTime(std::ostream& out) {
    if (setup_.takeLoadFailure && setup_.takeLoadFailure()) out << "a scene could not be loaded\n";
    Account(out);
    if (setup_.beside) setup_.beside->publish();
  }

  bool Help(const std::vector<Token>& words, std::ostream& out) {
    if (words.size() == 1) {
      out << "Lines of a session script, one at a time (help VERB tells more of one):\n";
      for (const auto& u : UsageLines()) out << "  " << u << "\n";
      out << "and here also:\n";
      for (const ConsoleWordRow& w : kConsoleWords) out << "  " << w.usage << "\n";
      return true;
    }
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
    const std::string near = hm::ClosestName(name, names);
    return Refuse(out, "no verb '" + name + "'" + (near.empty() ? "" : " (did you mean '" + near + "'?)"));
  }

  // pause, resume, step, speed, picture.
  bool TimeWord(const std::vector<Token>& words, std::ostream& out) {
    const std::string& head = words[0].text;
    if (head == "picture") {
      if (words.size() != 2) return Refuse(out, "use: picture FILE");
      std::string error;
      auto c = ParseLine("look --picture " + QuoteText(words[1].text), lineNumber_, error);
      if (!c) return Refuse(out, error);
      c->source = "look --picture " + QuoteText(words[1].text);
      Run(*c, out);
      return true;
    }
    if (head == "pause" || head == "resume") {
      if (words.size() != 1) return Refuse(out, "use: " + head);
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
        const auto v = words[1].quoted ? std::nullopt : ParseWhole(words[1].text);
        if (!v || *v < 1 || *v > kMaxStep)
          return Refuse(out, "'" + words[1].text + "' is not a frame count (1 to " + std::to_string(kMaxStep) + ")");
        n = *v;
      }
      if (RealTime() && !paused_) return Refuse(out, "step runs frames while paused; pause first");
      session_.MarkTimeAdvance();
      for (std::int64_t i = 0; i < n; ++i) {
        engine_.Frame();
        recorder_.Frames(1);
      }
      framesSinceLine_ = n;
      AfterTime(out);
      return true;
    }
    // speed
    if (words.size() != 2) return Refuse(out, "use: speed X");
    const auto v = words[1].quoted ? std::nullopt : ParseNumber(words[1].text);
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

  const ConsoleSetup& setup_;
  Session& session_;
  hm::Engine& engine_;
  ScreenSnapshot last_;
  Recorder recorder_;
  int lineNumber_ = 0, passed_ = 0, failed_ = 0;
  std::int64_t framesSinceLine_ = 0;
  bool paused_ = false;
  double speed_ = 1;
};

// ---------------------------------------------------------------------------
// The terminal: libedit edits the line at the bottom; above it the status line, and above
// that whatever the game and the lines print. Plain ANSI sequences, never the whole screen.

Console* gConsole = nullptr;  // for libedit's callbacks, which take no context
std::deque<std::string> gTyped;
bool gEnded = false;
bool gAccepted = false;
std::vector<std::string> gCandidates;

void OnLine(char* line) {
  if (!line) {
    gEnded = true;
    return;
  }
  std::string typed(line);
  // Completion leaves a blank after the word it completed.
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  gTyped.push_back(typed);
  gAccepted = true;
  if (!typed.empty()) add_history(typed.c_str());
  std::free(line);
}

char* NextCandidate(const char* text, int state) {
  static std::size_t at = 0;
  if (state == 0) at = 0;
  const std::string_view prefix(text);
  while (at < gCandidates.size()) {
    const std::string& c = gCandidates[at++];
    if (c.starts_with(prefix)) return strdup(c.c_str());
  }
  return nullptr;
}

// What may come next where the cursor is: verbs first, then ids of what is on screen, and a
// component's operations (or events) after `call ID` (or `fire ID`).
std::vector<std::string> Candidates(Session& s, const std::string& before) {
  std::string error;
  const std::vector<Token> words = Tokenize(before, error);
  std::vector<std::string> out;
  if (!error.empty()) return out;
  if (words.empty() || (words.size() == 1 && words[0].text == "help")) {
    for (const Verb& v : VerbTable())
      if (!v.IsExpectation()) out.emplace_back(v.name);
    out.emplace_back("expect");
    for (const ConsoleWordRow& w : kConsoleWords) out.emplace_back(w.help.name);
    return out;
  }
  if (words.size() == 1 && words[0].text == "expect") {
    for (const Verb& v : VerbTable())
      if (v.IsExpectation()) out.emplace_back(v.name.substr(7));
    return out;
  }
  if (words.size() == 2 && (words[0].text == "call" || words[0].text == "fire")) {
    if (const hm::SceneObject* o = s.GetEngine().FindById(words[1].text))
      for (const auto& comp : o->Components())
        if (const hm::ComponentType* type = s.Registry().TypeOf(*comp)) {
          if (words[0].text == "call")
            for (const auto& op : type->Operations()) out.push_back(type->Name() + "." + op.name);
          else
            for (const auto& f : type->Fields())
              if (f.kind.tag == hm::ValueTag::Event) out.push_back(type->Name() + "." + f.name);
        }
    return out;
  }
  s.GetEngine().ForEachObject([&](hm::SceneObject& o) {
    if (!o.id.empty() && o.IsActive()) out.push_back(o.id);
  });
  return out;
}

char** Complete(const char* text, int start, int) {
  rl_attempted_completion_over = 1;  // never file names
  if (!gConsole) return nullptr;
  gCandidates = Candidates(gConsole->GetSession(), std::string(rl_line_buffer, static_cast<std::size_t>(start)));
  std::sort(gCandidates.begin(), gCandidates.end());
  gCandidates.erase(std::unique(gCandidates.begin(), gCandidates.end()), gCandidates.end());
  return rl_completion_matches(text, NextCandidate);
}

class Terminal {
 public:
  explicit Terminal(std::ostream& out) : out_(out) {}

  int Columns() const {
    winsize w{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
    return 80;
  }

  void Start(const std::string& status) {
    status_ = Fit(status);
    out_ << Bar(status_) << "\n" << std::flush;
    Install();
  }

  // Text above the status line: the line being typed is drawn again under it.
  void Print(const std::string& text) {
    if (text.empty()) return;
    out_ << "\r\033[2K\033[A\r\033[2K" << text << Bar(status_) << "\n" << std::flush;
    rl_forced_update_display();
  }

  // Drawn again whole, prompt included, rather than in place: after the line editor has
  // cleared the screen (Ctrl-L) there is no line above the prompt to draw it on.
  void Status(const std::string& status) {
    const std::string fitted = Fit(status);
    if (fitted == status_) return;
    status_ = fitted;
    out_ << "\r\033[2K\033[A\r\033[2K" << Bar(status_) << "\n" << std::flush;
    rl_forced_update_display();
  }

  // The typed line stays in the scroll-back where the status line was; the status line and
  // a fresh prompt come under it.
  void Accepted(const std::string& line) {
    const int columns = Columns();
    const int rows = std::max(1, static_cast<int>((kPrompt.size() + line.size() + columns - 1) / columns));
    out_ << "\033[" << rows + 1 << "A\r\033[2K" << kPrompt << line << "\033[K\n\033[J" << Bar(status_) << "\n"
         << std::flush;
    rl_callback_handler_remove();
    Install();
  }

  void Stop() {
    rl_callback_handler_remove();
    out_ << "\n" << std::flush;
  }

 private:
  static constexpr std::string_view kPrompt = "> ";
  void Install() { rl_callback_handler_install(std::string(kPrompt).c_str(), OnLine); }
  std::string Fit(const std::string& s) const {
    const std::size_t width = static_cast<std::size_t>(std::max(10, Columns() - 1));
    if (s.size() <= width) return s;
    // Cut on a character boundary: a UTF-8 continuation byte never starts the cut-off part.
    std::size_t cut = width;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut);
  }
  static std::string Bar(const std::string& s) { return "\033[7m" + s + "\033[0m"; }

  std::ostream& out_;
  std::string status_;
};


std::string Drain(std::ostringstream& s) {
  std::string text = s.str();
  s.str({});
  return text;
}

int RunTerminal(Console& console, const ConsoleSetup& setup) {
  std::ostream& out = *setup.out;
  Session& session = console.GetSession();
  std::ostringstream said;  // what lines and frames print, shown between them
  auto statusLine = [&] { return session.hooks.status ? session.hooks.status(session) : std::string(); };
  if (setup.history) {
    std::error_code ec;
    std::filesystem::create_directories(setup.history->parent_path(), ec);
    read_history(setup.history->c_str());
  }
  stifle_history(1000);
  rl_readline_name = "hollowmere";
  rl_initialize();
  rl_attempted_completion_function = Complete;
  Terminal terminal(out);
  gConsole = &console;
  std::string start = setup.trace ? Drain(*setup.trace) : std::string();
  out << start
      << "The game runs by itself. 'look' shows the screen, 'help' the lines, 'pause' stops time, 'quit' ends.\n";
  terminal.Start(statusLine());

  auto next = Clock::now();
  std::vector<ConsoleSetup::Line> pageLines;
  while (!gEnded && !(setup.stop && *setup.stop)) {
    const auto period = std::chrono::duration<double>(session.GetEngine().FrameLength() / console.Speed());
    // A page beside the console is answered within a few frames even while paused.
    int wait = setup.beside ? 20 : 250;
    if (!console.Paused()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      wait = static_cast<int>(std::clamp<long long>(left, 0, wait));
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, wait);
    if (ready > 0 && (p.revents & POLLIN)) {
      rl_callback_read_char();
      if (gAccepted) {
        gAccepted = false;
        terminal.Accepted(gTyped.empty() ? std::string() : gTyped.back());
      }
    } else if (ready > 0) {
      break;  // the terminal went away
    }
    const bool due = !console.Paused() && Clock::now() >= next;
    // A line is acted on at the next frame; paused, at once.
    if (due || console.Paused()) {
      if (setup.beside) {
        pageLines.clear();
        setup.beside->take(pageLines);
        for (const ConsoleSetup::Line& line : pageLines) {
          if (gEnded) break;
          if (!console.HandleBeside(line, said)) gEnded = true;
        }
      }
      while (!gTyped.empty() && !gEnded) {
        std::string line = std::move(gTyped.front());
        gTyped.pop_front();
        if (!console.Handle(line, said)) gEnded = true;
      }
    }
    if (due && !gEnded) {
      console.Frame(said);
      next += std::chrono::duration_cast<Clock::duration>(period);
      // Behind by more than a moment (the machine was busy, a line ran long): no rush to catch up.
      if (Clock::now() - next > std::chrono::milliseconds(250)) next = Clock::now();
    }
    std::string text = (setup.trace ? Drain(*setup.trace) : std::string()) + Drain(said);
    terminal.Print(text);
    terminal.Status(statusLine());
  }
  terminal.Stop();
  gConsole = nullptr;
  if (setup.history) write_history(setup.history->c_str());
  if (setup.trace) out << Drain(*setup.trace);
  return console.Finish(out);
}

}  // namespace

std::string StripControls(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == '\x1b') {
      // ESC [ parameters final-byte; ESC O and one key (an arrow in application mode); or ESC
      // and one more character.
      if (i + 1 < line.size() && line[i + 1] == '[') {
        i += 2;
        while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7e)) ++i;
      } else {
        i += i + 1 < line.size() && line[i + 1] == 'O' ? 2 : 1;
      }
      continue;
    }
    if (c == '\t') out += ' ';
    else if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
  }
  return out;
}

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
  const bool readStdin = setup.in == &std::cin;
  bool inputOpen = readStdin;
  std::string pending;
  std::vector<std::string> lines;
  bool ended = false;
  auto next = Clock::now();
  while (!ended && !(setup.stop && *setup.stop)) {
    const auto period = std::chrono::duration<double>(session.GetEngine().FrameLength() / console.Speed());
    int wait = 20;
    if (!console.Paused()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      wait = static_cast<int>(std::clamp<long long>(left, 0, wait));
    }
    pollfd p{inputOpen ? STDIN_FILENO : -1, POLLIN, 0};
    const int ready = poll(&p, 1, wait);
    lines.clear();
    if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[4096];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR) inputOpen = false;  // the input ended: the game goes on
      for (std::size_t at; (at = pending.find('\n')) != std::string::npos;) {
        lines.push_back(pending.substr(0, at));
        pending.erase(0, at + 1);
      }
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
    for (const std::string& line : lines) {
      if (ended) break;
      if (!console.Handle(line, out)) ended = true;
    }
    if (due && !ended) {
      console.Frame(out);
      next += std::chrono::duration_cast<Clock::duration>(period);
      if (Clock::now() - next > std::chrono::milliseconds(250)) next = Clock::now();
    }
    out.flush();
  }
  return console.Finish(out);
}

int RunConsole(const ConsoleSetup& setup) {
  Console console(setup);
  if (!console.OpenRecord(std::cerr)) return 2;
  if (setup.terminal) return RunTerminal(console, setup);
  if (setup.beside) return RunBeside(console, setup);
  std::ostream& out = *setup.out;
  std::string line;
  // Flushed before each read, so a program feeding a pipe sees every answer before it sends on.
  while (out.flush() && std::getline(*setup.in, line))
    if (!console.Handle(line, out)) break;
  return console.Finish(out);
}

}  // namespace hollowmere
