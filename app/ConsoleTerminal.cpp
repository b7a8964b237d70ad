#include "ConsoleTerminal.h"

#include <fcntl.h>
#include <histedit.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <utility>
#include <ostream>
#include <string>

#include "core/Status.h"
#include "web/LateLibrary.h"

namespace hollowmere {

namespace {

// The line editor's library is opened when a terminal first needs it, not at every launch
// of the program (see web/LateLibrary.h): a script run or a piped game never loads it.
struct LineEditingLibrary {
  decltype(&::el_init) el_init;
  decltype(&::el_end) el_end;
  decltype(&::el_get) el_get;
  decltype(&::el_set) el_set;
  decltype(&::el_wset) el_wset;
  decltype(&::el_wgets) el_wgets;
  decltype(&::el_winsertstr) el_winsertstr;
  decltype(&::el_wline) el_wline;
  decltype(&::el_resize) el_resize;
  decltype(&::history_winit) history_winit;
  decltype(&::history_wend) history_wend;
  decltype(&::history_w) history_w;
  hm::Status usable;  // ok, or why it cannot be used
};

const LineEditingLibrary& LineEditing() {
  static const LineEditingLibrary library = [] {
    LineEditingLibrary l{};
    hm::web_internal::LateLibrary lib("libedit.so.2", "the line-editing library");
    lib.Bind(l.el_init, "el_init");
    lib.Bind(l.el_end, "el_end");
    lib.Bind(l.el_get, "el_get");
    lib.Bind(l.el_set, "el_set");
    lib.Bind(l.el_wset, "el_wset");
    lib.Bind(l.el_wgets, "el_wgets");
    lib.Bind(l.el_winsertstr, "el_winsertstr");
    lib.Bind(l.el_wline, "el_wline");
    lib.Bind(l.el_resize, "el_resize");
    lib.Bind(l.history_winit, "history_winit");
    lib.Bind(l.history_wend, "history_wend");
    lib.Bind(l.history_w, "history_w");
    l.usable = lib.Usable();
    return l;
  }();
  return library;
}

constexpr std::wstring_view kPrompt = L"> ";
constexpr int kPromptColumns = 2;
constexpr std::size_t kMaxLine = 64 * 1024;  // characters a typed line may hold

// Keys as the line editor is given them (emacs bindings; ^] is bound below).
constexpr wchar_t kHome = 0x01, kLeft = 0x02, kEnd = 0x05, kRight = 0x06, kNext = 0x0e, kPrevious = 0x10,
                  kKillLine = 0x15, kDeleteNext = 0x1d, kEnter = 0x0d, kEsc = 0x1b;

// ---------------------------------------------------------------------------------------
// Signals. The handlers only set flags and put the terminal's settings back; the frame
// loop acts on the flags.

volatile std::sig_atomic_t gInterrupts = 0, gResized = 0, gHangUp = 0;
int gTtyFd = -1;
termios gSaved{};
volatile std::sig_atomic_t gHaveSaved = 0;
struct sigaction gOldFatal[NSIG]{};
struct sigaction gOldQuiet[NSIG]{};
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
constexpr int kQuiet[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};

void RestoreTerminal() {
  if (!gHaveSaved) return;
  tcsetattr(gTtyFd, TCSANOW, &gSaved);
  static const char reset[] = "\033[0m\r\n";
  [[maybe_unused]] const ssize_t n = write(gTtyFd, reset, sizeof reset - 1);
}

void OnFatal(int sig, siginfo_t* info, void*) {
  RestoreTerminal();
  sigaction(sig, &gOldFatal[sig], nullptr);
  // A fault comes back when the instruction runs again, now to whoever handled it before
  // (the default, or a sanitizer's report); a signal sent by someone is sent again.
  if (info == nullptr || info->si_code <= 0 || sig == SIGABRT || sig == SIGQUIT) raise(sig);
}

void OnQuiet(int sig) {
  if (sig == SIGINT) gInterrupts = gInterrupts + 1;
  else if (sig == SIGWINCH) gResized = 1;
  else gHangUp = 1;
}

extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

void InstallSignals() {
  for (int sig : kFatal) {
    struct sigaction a{};
    a.sa_sigaction = OnFatal;
    a.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&a.sa_mask);
    sigaction(sig, &a, &gOldFatal[sig]);
  }
  for (int sig : kQuiet) {
    struct sigaction a{};
    a.sa_handler = OnQuiet;  // no SA_RESTART: the wait for keys ends at once
    sigemptyset(&a.sa_mask);
    sigaction(sig, &a, &gOldQuiet[sig]);
  }
  // A sanitizer's report ends the program without a signal.
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(RestoreTerminal);
}

void RemoveSignals() {
  for (int sig : kFatal) sigaction(sig, &gOldFatal[sig], nullptr);
  for (int sig : kQuiet) sigaction(sig, &gOldQuiet[sig], nullptr);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
}

// ---------------------------------------------------------------------------------------
// Text.

std::string Utf8(std::wstring_view w) {
  std::string out;
  for (wchar_t wc : w) {
    const auto c = static_cast<std::uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Decodes one UTF-8 character at `at`: its length (0 when more bytes are needed, -1 when
// the byte at `at` starts no valid character).
int DecodeUtf8(std::string_view s, std::size_t at, std::uint32_t& cp) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const unsigned char lead = b(0);
  int n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, cp = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3, cp = lead & 0x0F, lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4, cp = lead & 0x07, lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
  else return -1;
  for (int i = 1; i < n; ++i) {
    if (at + static_cast<std::size_t>(i) >= s.size()) return 0;
    const unsigned char c = b(static_cast<std::size_t>(i));
    if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  return n;
}

std::size_t TextColumns(std::wstring_view w) {
  std::size_t n = 0;
  for (wchar_t c : w) n += static_cast<std::size_t>(std::max(0, wcwidth(c)));
  return n;
}

std::size_t TextColumns(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
  return n;
}

std::string Bar(const std::string& s) { return "\033[7m" + s + "\033[0m"; }

// How important a status field is: the lower, the longer it stays.
int Rank(std::string_view field, bool first) {
  if (field.starts_with("advert") || field.starts_with("rewarded")) return 0;
  if (field.starts_with("clock")) return 1;
  if (field.starts_with("paused") || field.starts_with("speed")) return 2;
  if (field.starts_with("lives")) return 3;
  if (field.starts_with("coins")) return 4;
  if (first) return 5;  // the scene
  if (field.starts_with("game paused")) return 6;
  return 7;  // cups, and anything else
}

}  // namespace

std::string FitStatus(const std::string& line, std::size_t columns) {
  if (TextColumns(line) <= columns) return line;
  std::vector<std::string> fields;
  for (std::size_t at = 0;;) {
    const std::size_t bar = line.find(" | ", at);
    fields.push_back(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 3;
  }
  std::vector<bool> kept(fields.size(), true);
  auto joined = [&] {
    std::string s;
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (kept[i]) s += (s.empty() ? "" : " | ") + fields[i];
    return s;
  };
  std::string s = joined();
  while (TextColumns(s) > columns) {
    int worst = -1;
    std::size_t drop = 0;
    std::size_t left = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!kept[i]) continue;
      ++left;
      const int r = Rank(fields[i], i == 0);
      if (r >= worst) worst = r, drop = i;  // the last of the least important goes first
    }
    if (left <= 1) break;
    kept[drop] = false;
    s = joined();
  }
  if (TextColumns(s) <= columns) return s;
  // One field alone is too wide: cut it on a character boundary.
  std::size_t cut = 0, n = 0;
  while (cut < s.size() && n < columns) {
    ++cut;
    while (cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) ++cut;
    ++n;
  }
  return s.substr(0, cut);
}

Completion CompleteWord(const std::string& word, const std::vector<std::string>& candidates) {
  std::vector<std::string> matches;
  for (const std::string& c : candidates)
    if (c.starts_with(word)) matches.push_back(c);
  std::sort(matches.begin(), matches.end());
  matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
  Completion r;
  if (matches.empty()) return r;
  if (matches.size() == 1) {
    r.insert = matches[0].substr(word.size());
    // A folder goes on to its contents; anything else is a whole word.
    if (!matches[0].ends_with("/")) r.insert += ' ';
    return r;
  }
  std::size_t common = matches.front().size();
  for (const std::string& m : matches) {
    std::size_t i = 0;
    while (i < common && i < m.size() && m[i] == matches.front()[i]) ++i;
    common = i;
  }
  // Never stop inside a UTF-8 character.
  while (common > word.size() && (static_cast<unsigned char>(matches.front()[common]) & 0xC0) == 0x80) --common;
  if (common > word.size()) r.insert = matches.front().substr(word.size(), common - word.size());
  else r.list = std::move(matches);
  return r;
}

std::string LayOutMatches(const std::vector<std::string>& matches, std::size_t columns, std::size_t maxRows) {
  if (matches.empty()) return {};
  std::size_t widest = 1;
  for (const std::string& m : matches) widest = std::max(widest, TextColumns(m));
  const std::size_t cell = widest + 2;
  const std::size_t perRow = std::max<std::size_t>(1, columns / cell);
  const std::size_t rows = (matches.size() + perRow - 1) / perRow;
  const std::size_t shownRows = std::min(rows, std::max<std::size_t>(1, maxRows));
  std::string out;
  // Down the columns, as a shell lists them.
  for (std::size_t r = 0; r < shownRows; ++r) {
    std::string row;
    for (std::size_t c = 0; c < perRow; ++c) {
      const std::size_t i = c * shownRows + r;
      if (i >= matches.size() || (rows > shownRows && i >= shownRows * perRow)) break;
      row += matches[i];
      if (c + 1 < perRow) row += std::string(cell - TextColumns(matches[i]), ' ');
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row + "\n";
  }
  const std::size_t shown = std::min(matches.size(), shownRows * perRow);
  if (shown < matches.size())
    out += "and " + std::to_string(matches.size() - shown) + " more (type more letters)\n";
  return out;
}

hm::Result<std::unique_ptr<ConsoleTerminal>> ConsoleTerminal::Open(std::optional<std::filesystem::path> history,
                                                                   Candidates candidates, std::ostream& out) {
  if (!isatty(STDIN_FILENO)) return hm::Status::Fail("standard input is no terminal");
  // Typed characters and the game's texts are UTF-8, whatever the locale says of itself.
  if (!std::setlocale(LC_CTYPE, "") || MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
  std::unique_ptr<ConsoleTerminal> t(new ConsoleTerminal);
  t->out_ = &out;
  t->candidates_ = std::move(candidates);
  t->historyFile_ = std::move(history);
  if (isatty(STDOUT_FILENO)) {
    t->tty_ = stdout;
  } else {
    const int fd = open("/dev/tty", O_WRONLY | O_CLOEXEC);
    t->tty_ = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!t->tty_) {
      const std::string why = std::strerror(errno);
      if (fd >= 0) close(fd);
      return hm::Status::Fail("cannot draw on the terminal (/dev/tty: " + why + ")");
    }
    t->ownTty_ = true;
  }
  if (const hm::Status& usable = LineEditing().usable; !usable) return usable;
  gTtyFd = STDIN_FILENO;
  if (tcgetattr(gTtyFd, &gSaved) == 0) gHaveSaved = 1;
  InstallSignals();

  t->el_ = LineEditing().el_init("hollowmere", stdin, t->tty_, stderr);
  // On a failure the destructor puts back what was set.
  if (!t->el_) return hm::Status::Fail("the line editor cannot start on this terminal");
  LineEditing().el_set(t->el_, EL_CLIENTDATA, t.get());
  LineEditing().el_set(t->el_, EL_SIGNAL, 0);
  LineEditing().el_set(t->el_, EL_EDITOR, "emacs");
  LineEditing().el_set(t->el_, EL_BIND, "^]", "ed-delete-next-char", nullptr);
  LineEditing().el_set(t->el_, EL_BIND, "^W", "ed-delete-prev-word", nullptr);
  LineEditing().el_wset(t->el_, EL_PROMPT, +[](EditLine*) { return const_cast<wchar_t*>(kPrompt.data()); });
  LineEditing().el_wset(t->el_, EL_GETCFN, &ConsoleTerminal::ReadKey);
  t->history_ = LineEditing().history_winit();
  HistEventW ev;
  LineEditing().history_w(t->history_, &ev, H_SETSIZE, 1000);
  LineEditing().history_w(t->history_, &ev, H_SETUNIQUE, 1);
  if (t->historyFile_) {
    std::error_code ec;
    std::filesystem::create_directories(t->historyFile_->parent_path(), ec);
    LineEditing().history_w(t->history_, &ev, H_LOAD, t->historyFile_->c_str());
  }
  LineEditing().el_wset(t->el_, EL_HIST, LineEditing().history_w, t->history_);
  return t;
}

ConsoleTerminal::~ConsoleTerminal() {
  Close();
  if (history_) LineEditing().history_wend(history_);
  if (ownTty_ && tty_) fclose(tty_);
  RemoveSignals();
}

int ConsoleTerminal::ReadKey(EditLine* el, wchar_t* c) {
  void* self = nullptr;
  LineEditing().el_get(el, EL_CLIENTDATA, &self);
  auto* t = static_cast<ConsoleTerminal*>(self);
  if (!t || t->keys_.empty()) return 0;
  *c = t->keys_.front();
  t->keys_.erase(0, 1);
  return 1;
}

int ConsoleTerminal::Columns() const {
  winsize w{};
  if (tty_ && ioctl(fileno(tty_), TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
  return 80;
}

void ConsoleTerminal::Put(std::string_view text) {
  fwrite(text.data(), 1, text.size(), tty_);
}

void ConsoleTerminal::Start(const std::string& greeting, const std::string& status) {
  status_ = status;
  if (!ownTty_) Put(greeting);
  else *out_ << greeting << std::flush;
  Put(StatusBar());
  fflush(tty_);
  LineEditing().el_set(el_, EL_UNBUFFERED, 1);  // raw keys, and the prompt drawn
  drawn_ = true;
}

std::wstring ConsoleTerminal::Typed(bool toCursor) const {
  const LineInfoW* li = LineEditing().el_wline(el_);
  return std::wstring(li->buffer, toCursor ? li->cursor : li->lastchar);
}

// From wherever the line editor left the cursor, `cursorColumns` into the typed line
// (prompt included), to the start of the status line's row.
void ConsoleTerminal::ToStatusRow(int cursorColumns) {
  const int columns = Columns();
  // A terminal made narrower wraps the status line drawn at the old width onto more rows.
  const int statusRows = std::max(1, (statusColumns_ + columns - 1) / columns);
  const int rows = cursorColumns / columns + statusRows;
  Put("\r\033[" + std::to_string(rows) + "A");
}

std::string ConsoleTerminal::StatusBar() {
  const std::string fitted = FitStatus(status_, static_cast<std::size_t>(std::max(1, Columns() - 1)));
  statusColumns_ = static_cast<int>(TextColumns(fitted));
  return Bar(fitted) + "\n";
}

void ConsoleTerminal::Redraw(const std::string& above) {
  if (!drawn_) return;
  ToStatusRow(kPromptColumns + static_cast<int>(TextColumns(Typed(true))));
  Put("\033[J");
  if (!above.empty()) Put(above);
  Put(StatusBar());
  LineEditing().el_set(el_, EL_REFRESH);  // the line editor draws the prompt and the line from here
  fflush(tty_);
}

void ConsoleTerminal::Show(const std::string& text) {
  if (text.empty()) return;
  if (ownTty_) {
    *out_ << text << std::flush;
    return;
  }
  out_->flush();
  Redraw(text);
}

void ConsoleTerminal::SetStatus(const std::string& status) {
  if (status == status_) return;
  const std::size_t width = static_cast<std::size_t>(std::max(1, Columns() - 1));
  const bool same = FitStatus(status, width) == FitStatus(status_, width);
  status_ = status;
  if (!same) Redraw("");
}

void ConsoleTerminal::Wait(int milliseconds) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int ready = gInterrupts || gResized || gHangUp ? 0 : poll(&p, 1, milliseconds);
  if (ready > 0 && (p.revents & POLLIN)) {
    char buf[4096];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) bytes_.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended_ = true;
    Decode();
  } else if (ready > 0) {
    ended_ = true;  // the terminal went away
  } else if (ready == 0 && !bytes_.empty()) {
    // A lone ESC or a cut-off sequence that nothing completed in time.
    bytes_.erase(0, 1);
    Decode();
  }
  if (gHangUp) ended_ = true;
  if (gResized) {
    gResized = 0;
    LineEditing().el_resize(el_);
    Redraw("");
  }
  while (gInterrupts > 0 && !ended_) {
    gInterrupts = gInterrupts - 1;
    Interrupt();
  }
}

std::vector<std::string> ConsoleTerminal::TakeLines() { return std::exchange(lines_, {}); }

void ConsoleTerminal::Decode() {
  std::size_t at = 0;
  while (at < bytes_.size() && !ended_) {
    const auto b = static_cast<unsigned char>(bytes_[at]);
    const bool tab = b == '\t';
    if (b == kEsc) {
      if (!DecodeEscape(at)) break;
    } else if (b >= 0x80) {
      std::uint32_t cp = 0;
      const int n = DecodeUtf8(bytes_, at, cp);
      if (n == 0) break;  // the rest comes with the next read
      if (n < 0) {
        ++at;  // not UTF-8: the byte goes
        continue;
      }
      at += static_cast<std::size_t>(n);
      if (iswprint(static_cast<wint_t>(cp))) Key(std::wstring(1, static_cast<wchar_t>(cp)));
    } else if (b >= 0x20 && b < 0x7f) {
      ++at;
      Key(std::wstring(1, static_cast<wchar_t>(b)));
    } else {
      ++at;
      switch (b) {
        case '\r':
        case '\n': Key(std::wstring(1, kEnter)); break;
        case '\t': Tab(); break;
        case 0x03: Interrupt(); break;
        case 0x04:
          if (Typed(false).empty()) ended_ = true;
          else Key(std::wstring(1, kDeleteNext));
          break;
        case 0x0c:  // Ctrl-L: a clean screen with the status line and the line being typed
          Put("\033[H\033[2J" + StatusBar());
          LineEditing().el_set(el_, EL_REFRESH);
          fflush(tty_);
          break;
        // What the line editor does with these is all it is given of the control keys.
        case 0x01: case 0x02: case 0x05: case 0x06: case 0x08: case 0x0b: case 0x0e: case 0x10:
        case 0x14: case 0x15: case 0x17: case 0x19: case 0x7f:
          Key(std::wstring(1, static_cast<wchar_t>(b)));
          break;
        default: break;  // a key the console has no use for
      }
    }
    if (!tab) lastWasTab_ = false;
  }
  bytes_.erase(0, at);
}

bool ConsoleTerminal::DecodeEscape(std::size_t& at) {
  const std::string_view s(bytes_);
  if (at + 1 >= s.size()) return false;
  const char kind = s[at + 1];
  if (kind == '[') {
    std::size_t i = at + 2;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) <= 0x3f) ++i;
    if (i >= s.size()) return i - at < 32;  // a sequence longer than this is no key: dropped below
    const std::string_view params = s.substr(at + 2, i - at - 2);
    const char final = s[i];
    at = i + 1;
    switch (final) {
      case 'A': Key(std::wstring(1, kPrevious)); break;
      case 'B': Key(std::wstring(1, kNext)); break;
      case 'C': Key(params == "1;5" ? std::wstring{kEsc, L'f'} : std::wstring(1, kRight)); break;
      case 'D': Key(params == "1;5" ? std::wstring{kEsc, L'b'} : std::wstring(1, kLeft)); break;
      case 'H': Key(std::wstring(1, kHome)); break;
      case 'F': Key(std::wstring(1, kEnd)); break;
      case '~':
        if (params == "1" || params == "7") Key(std::wstring(1, kHome));
        else if (params == "4" || params == "8") Key(std::wstring(1, kEnd));
        else if (params == "3") Key(std::wstring(1, kDeleteNext));
        break;
      default: break;
    }
    return true;
  }
  if (kind == 'O') {
    if (at + 2 >= s.size()) return false;
    const char key = s[at + 2];
    at += 3;
    if (key == 'A') Key(std::wstring(1, kPrevious));
    else if (key == 'B') Key(std::wstring(1, kNext));
    else if (key == 'C') Key(std::wstring(1, kRight));
    else if (key == 'D') Key(std::wstring(1, kLeft));
    else if (key == 'H') Key(std::wstring(1, kHome));
    else if (key == 'F') Key(std::wstring(1, kEnd));
    return true;
  }
  at += 2;
  // Alt-b and Alt-f move by words, Alt-d and Alt-Backspace delete one.
  if (kind == 'b' || kind == 'f' || kind == 'd' || kind == 0x7f) Key(std::wstring{kEsc, static_cast<wchar_t>(kind)});
  return true;
}

void ConsoleTerminal::Key(std::wstring_view keys) {
  if (keys.size() == 1 && keys[0] >= 0x20 && keys[0] != 0x7f && Typed(false).size() >= kMaxLine) return;
  if (keys.size() != 1 || keys[0] != kKillLine) interruptArmed_ = false;
  keys_.assign(keys);
  // One command a call: the editor reads the keys given and no more.
  for (int guard = 0; !keys_.empty() && guard < 8; ++guard) {
    int count = 0;
    const wchar_t* line = LineEditing().el_wgets(el_, &count);
    if (line && count > 0 && line[count - 1] == L'\n') {
      Accept(std::wstring(line, static_cast<std::size_t>(count - 1)));
      break;
    }
  }
  keys_.clear();
  fflush(tty_);
}

void ConsoleTerminal::Accept(const std::wstring& typed) {
  std::string line = Utf8(typed);
  // The editor moved under the line it showed: the line stays where the status line was,
  // and the status line and a fresh prompt come under it.
  // The cursor is at the start of the row under the line: as if one column past its end.
  const int columns = Columns();
  ToStatusRow((kPromptColumns + static_cast<int>(TextColumns(typed)) + columns) / columns * columns);
  Put("\033[J" + Utf8(kPrompt) + line + "\n");
  if (ownTty_) *out_ << Utf8(kPrompt) << line << "\n" << std::flush;
  Put(StatusBar());
  LineEditing().el_set(el_, EL_UNBUFFERED, 0);
  LineEditing().el_set(el_, EL_UNBUFFERED, 1);  // a new, empty line under a fresh prompt
  fflush(tty_);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (!line.empty()) {
    HistEventW ev;
    std::wstring entry = typed;
    while (!entry.empty() && entry.back() == L' ') entry.pop_back();
    LineEditing().history_w(history_, &ev, H_ENTER, entry.c_str());
    SaveHistory();
  }
  lines_.push_back(std::move(line));
}

void ConsoleTerminal::SaveHistory() {
  if (!historyFile_ || !history_) return;
  HistEventW ev;
  LineEditing().history_w(history_, &ev, H_SAVE, historyFile_->c_str());
}

void ConsoleTerminal::Tab() {
  const std::string before = Utf8(Typed(true));
  const std::size_t blank = before.find_last_of(' ');
  const std::size_t start = blank == std::string::npos ? 0 : blank + 1;
  const std::string word = before.substr(start);
  const Completion c = CompleteWord(word, candidates_ ? candidates_(before.substr(0, start), word) : std::vector<std::string>{});
  if (!c.insert.empty()) {
    std::wstring w;
    for (std::size_t i = 0; i < c.insert.size();) {
      std::uint32_t cp = 0;
      const int n = DecodeUtf8(c.insert, i, cp);
      if (n <= 0) {
        cp = static_cast<unsigned char>(c.insert[i]);
        if (cp >= 0x80) {
          ++i;
          continue;
        }
        i += 1;
      } else {
        i += static_cast<std::size_t>(n);
      }
      w += static_cast<wchar_t>(cp);
    }
    const std::wstring line = Typed(false);
    if (line.size() + w.size() <= kMaxLine) {
      // Drawn again from the start of the line as it was, then with the word completed.
      ToStatusRow(kPromptColumns + static_cast<int>(TextColumns(Typed(true))));
      LineEditing().el_winsertstr(el_, w.c_str());
      Put("\033[1B\r\033[J");
      LineEditing().el_set(el_, EL_REFRESH);
      fflush(tty_);
    }
    lastWasTab_ = true;
    return;
  }
  // A second Tab lists what may follow; the list goes above the status line, whole.
  if (!c.list.empty() && lastWasTab_)
    Redraw(LayOutMatches(c.list, static_cast<std::size_t>(std::max(10, Columns() - 1))));
  lastWasTab_ = true;
}

void ConsoleTerminal::Interrupt() {
  if (!Typed(false).empty()) {
    Key(std::wstring(1, kKillLine));
    interruptArmed_ = true;
    return;
  }
  if (interruptArmed_) {
    ended_ = true;
    return;
  }
  interruptArmed_ = true;
  Redraw("(Ctrl-C again, quit or Ctrl-D ends the game)\n");
}

void ConsoleTerminal::Close() {
  if (el_) {
    if (drawn_) {
      // Under the line being typed, which stays as it was.
      const int rows = static_cast<int>((kPromptColumns + TextColumns(Typed(false))) / static_cast<std::size_t>(Columns()));
      const int at = static_cast<int>((kPromptColumns + TextColumns(Typed(true))) / static_cast<std::size_t>(Columns()));
      if (rows > at) Put("\033[" + std::to_string(rows - at) + "B");
      Put("\r\n");
      LineEditing().el_set(el_, EL_UNBUFFERED, 0);
    }
    fflush(tty_);
    LineEditing().el_end(el_);
    el_ = nullptr;
    SaveHistory();
  }
  drawn_ = false;
  if (gHaveSaved) tcsetattr(gTtyFd, TCSANOW, &gSaved);
  gHaveSaved = 0;
}

}  // namespace hollowmere
