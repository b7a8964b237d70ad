// The terminal `play` runs in when standard input is one: the line being typed at the
// bottom (edited by libedit, fed one key at a time from the frame loop so the game never
// waits on it), the status line above it, and above that whatever the game prints, in the
// terminal's own scroll-back. Keys are read and decoded here (UTF-8, the usual escape
// sequences; invalid bytes and unknown sequences are dropped), so the line editor only
// ever sees whole characters and the keys it is given. The terminal's settings are saved
// when it opens and put back on every way out: the end of play, Ctrl-C twice, Ctrl-D, the
// terminal hanging up, SIGTERM, and a fatal signal or a sanitizer's report.
#pragma once

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Status.h"

struct editline;
struct historyW;

namespace hollowmere {

// The status line cut to `columns` display columns by dropping its least important fields
// first (" | "-separated: the clock and an advert notice stay longest); only a line whose
// first kept field alone is too wide is cut, on a character boundary.
std::string FitStatus(const std::string& line, std::size_t columns);

// What Tab does with the word before the cursor given what may stand there: the text to
// insert (the rest of the only match and a blank, or what all matches share), and the
// matches to list when nothing more can be inserted.
struct Completion {
  std::string insert;
  std::vector<std::string> list;
};
Completion CompleteWord(const std::string& word, const std::vector<std::string>& candidates);

// The matches laid out in columns under `columns`, at most `maxRows` rows, then a line
// saying how many more there are.
std::string LayOutMatches(const std::vector<std::string>& matches, std::size_t columns, std::size_t maxRows = 12);

class ConsoleTerminal {
 public:
  // What may stand in the word being completed, given the line before it.
  using Candidates = std::function<std::vector<std::string>(const std::string& before, const std::string& word)>;

  // Standard input must be a terminal. The game's lines go to `out` when standard output is
  // that terminal too, and are otherwise written to `out` plainly while the prompt and the
  // status line are drawn on the controlling terminal. Or why the terminal cannot be edited.
  static hm::Result<std::unique_ptr<ConsoleTerminal>> Open(std::optional<std::filesystem::path> history,
                                                           Candidates candidates, std::ostream& out);
  ~ConsoleTerminal();
  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

  void Start(const std::string& greeting, const std::string& status);
  // Waits at most `milliseconds` for keys or a signal and acts on what came.
  void Wait(int milliseconds);
  // The lines typed since the last call, oldest first.
  std::vector<std::string> TakeLines();
  // Ctrl-D on an empty line, Ctrl-C twice, the terminal gone, SIGTERM or SIGHUP.
  bool Ended() const { return ended_; }
  // Text the game or a line printed (whole lines), shown above the status line.
  void Show(const std::string& text);
  void SetStatus(const std::string& status);
  // Ends editing and leaves the terminal as it was found; later output goes under the last line.
  void Close();

 private:
  ConsoleTerminal() = default;
  static int ReadKey(::editline* el, wchar_t* c);

  int Columns() const;
  void Decode();
  bool DecodeEscape(std::size_t& at);  // false when the sequence is not whole yet
  void Key(std::wstring_view keys);
  void Tab();
  void Interrupt();
  void Accept(const std::wstring& line);
  std::wstring Typed(bool toCursor) const;
  void ToStatusRow(int cursorColumns);
  void Redraw(const std::string& above);
  std::string StatusBar();  // the status line fitted to the width, as drawn
  void Put(std::string_view text);
  void SaveHistory();

  ::editline* el_ = nullptr;
  ::historyW* history_ = nullptr;
  std::optional<std::filesystem::path> historyFile_;
  Candidates candidates_;
  std::ostream* out_ = nullptr;
  FILE* tty_ = nullptr;        // where the prompt and the status line are drawn
  bool ownTty_ = false;        // opened here (standard output is not the terminal)
  bool drawn_ = false;         // the status line and the prompt are on screen
  bool ended_ = false;
  bool interruptArmed_ = false;
  bool lastWasTab_ = false;
  std::string status_;
  int statusColumns_ = 0;      // how wide it was drawn
  std::string bytes_;          // read but not yet whole characters
  std::wstring keys_;          // handed to the line editor one command at a time
  std::vector<std::string> lines_;
};

}  // namespace hollowmere
