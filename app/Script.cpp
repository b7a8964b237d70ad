/*
 * Turns script text into Command values, or into error texts that name the line at fault. Text
 * flows from ReadScript through ParseScript, which cuts it at newlines, to ParseLine, where
 * Tokenize makes the words and ParseTokens or ParseExpect fills one Command from them through a
 * LineParser. The parsing steps report failure as a non-empty string: the first one ends its line,
 * while the lines after it are still parsed. The value helpers at the end fix how numbers and JSON
 * are read, compared and printed, so that a script's expectation and a value found in the engine
 * can be set side by side.
 */
#include "Script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace hollowmere {

using nlohmann::json;

namespace {

// '\r' counts as blank, so a line from a file with CRLF endings parses like any other: "look\r"
// gives the one word "look".
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Texts reach JSON, which holds UTF-8 only.
bool IsUtf8(std::string_view s) {
  // Each round reads one whole character: the lead byte sets its length, the continuation bytes
  // add six bits each, and the finished code point is then checked for range.
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // n: continuation bytes after the lead byte.
    const std::size_t n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 4;
    // n is 4 for a byte that cannot lead, such as a stray continuation byte 0x80. Lead bytes 0xC0
    // and 0xC1 could only spell ASCII in two bytes, and i + n reaching the end means the character
    // is cut short. This test also keeps the s[i + k] reads below in bounds.
    if (n == 4 || (n == 1 && b < 0xC2) || (n == 3 && b > 0xF4) || i + n >= s.size()) return false;
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for n of 1, 2 or 3.
    // For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    std::uint32_t cp = n == 0 ? b : b & (0x3F >> n);
    for (std::size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses code points written in more bytes than they need (E0 80 80 would be 0), the
    // surrogates, and values above 0x10FFFF.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

// Past a bracketed JSON value starting at `i`, or npos when it never closes.
std::size_t SkipBracketed(std::string_view s, std::size_t i) {
  // Both bracket kinds share one depth count, so "[1}" ends here as if it were closed; json::parse
  // in TokenValue is what refuses it. The caller must start at an opening bracket, so that depth
  // is 1 before a closing one can be met.
  int depth = 0;
  bool inString = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      // Steps over the escaped character, so that \" does not end the string and brackets after it
      // still count as text.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      // For "[1, [2]] x" the inner bracket brings depth from 2 to 1, the outer one at index 7
      // brings it to 0, and the result is 8.
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

// Strict number forms only, so that words such as "inf" or "nan" stay ids.
bool LooksNumeric(std::string_view s) {
  // Looks only at the start: an optional '-', an optional '.', then a digit. "-.5" passes and
  // "-inf" does not, but "12abc" passes too, so TokenValue reports it as a bad number instead of
  // taking it for an id.
  std::size_t i = s.starts_with('-') ? 1 : 0;
  if (i < s.size() && s[i] == '.') ++i;
  return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// The whole text must be the number: from_chars stops at the first character that does not fit, so
// end is compared too. A leading '+', an empty text and a value beyond 64 bits all give nullopt.
std::optional<std::int64_t> ParseInt(std::string_view s) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// from_chars would accept "inf" and "nan", hence the LooksNumeric test first. "1e999" is out of
// range and "0x10" stops at the 'x', so both give nullopt.
std::optional<double> ParseDouble(std::string_view s) {
  if (!LooksNumeric(s)) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// `name` is matched exactly against the word in the script; `usage` goes into error texts and
// UsageLines, and Choice cuts its list of words out of it.
struct VerbInfo {
  std::string_view name;
  std::string_view usage;
};

// The words a line may start with, and after `expect`.
constexpr VerbInfo kVerbs[] = {
    {"frames", "frames N"},
    {"seconds", "seconds S"},
    {"click", "click ID"},
    {"slide", "slide ID VALUE"},
    {"enter", "enter ID"},
    {"fire", "fire ID Type.event"},
    {"call", "call ID Type.Operation [ARG...]"},
    {"ads", "ads ready|notready|close|complete|leave"},
    {"network", "network up|down"},
    {"look", "look"},
};

// A name added here needs its own branch in ParseExpect, as the last else there takes whatever is
// left for no-log-errors. The same holds for kVerbs and ParseTokens, where the last else means
// look.
constexpr VerbInfo kChecks[] = {
    {"label", "expect label ID TEXT"},
    {"shown", "expect shown ID"},
    {"hidden", "expect hidden ID"},
    {"field", "expect field ID Type.field VALUE"},
    {"save", "expect save KEY VALUE|absent"},
    {"pref", "expect pref KEY VALUE|absent"},
    {"scene", "expect scene INDEX|NAME"},
    {"timescale", "expect timescale X"},
    {"fps", "expect fps N"},
    {"log", "expect log TEXT"},
    {"log-ever", "expect log-ever TEXT"},
    {"played", "expect played ID CLIP"},
    {"no-log-errors", "expect no-log-errors"},
};

// Builds one command from the words after the verb; returns an error text.
class LineParser {
 public:
  // `args` leaves out the verb or expectation name, so index 0 is the first word after it. `out`
  // is filled step by step and may be half set when a step fails; ParseLine then drops it.
  LineParser(std::vector<Token> args, std::string_view usage, Command& out)
      : args_(std::move(args)), usage_(usage), out_(out) {}

  // Must run, or AtLeast in its place, before any access by index: At and the other methods do not
  // check the range themselves.
  std::string Count(std::size_t n) const {
    if (args_.size() == n) return {};
    return "wrong number of arguments (" + std::to_string(args_.size()) + "); use: " + std::string(usage_);
  }
  std::string AtLeast(std::size_t n) const {
    if (args_.size() >= n) return {};
    return "missing arguments; use: " + std::string(usage_);
  }
  const Token& At(std::size_t i) const { return args_[i]; }
  std::size_t Size() const { return args_.size(); }

  // Quoted words are accepted, so an id or key with spaces can be written in quotes. Only a quoted
  // "" can be empty here, because Tokenize makes bare words of at least one character.
  std::string Subject(std::size_t i) {
    if (args_[i].text.empty()) return "an empty id or key";
    out_.subject = args_[i].text;
    return {};
  }
  // Splits at the first dot, so "Type.a.b" gives type "Type" and name "a.b". A dot at either end
  // is refused, so neither half is ever empty.
  std::string MemberAt(std::size_t i) {
    const Token& t = args_[i];
    const std::size_t dot = t.text.find('.');
    if (t.quoted || dot == std::string::npos || dot == 0 || dot + 1 == t.text.size())
      return "'" + t.text + "' is not Type.name";
    out_.member = {t.text.substr(0, dot), t.text.substr(dot + 1)};
    return {};
  }
  std::string Number(std::size_t i, std::string_view what) {
    const auto v = args_[i].quoted ? std::nullopt : ParseDouble(args_[i].text);
    if (!v) return "'" + args_[i].text + "' is not a number (" + std::string(what) + ")";
    out_.number = *v;
    return {};
  }
  // The range is checked on the 64-bit integer, before it becomes a double. The bounds passed in
  // this file fit in 32 bits, so the double holds the value exactly and can be cast back to int
  // without loss.
  std::string Whole(std::size_t i, std::string_view what, std::int64_t lo, std::int64_t hi) {
    const auto v = args_[i].quoted ? std::nullopt : ParseInt(args_[i].text);
    if (!v || *v < lo || *v > hi)
      return "'" + args_[i].text + "' is not " + std::string(what) + " (a whole number from " + std::to_string(lo) +
             " to " + std::to_string(hi) + ")";
    out_.number = static_cast<double>(*v);
    return {};
  }
  std::string Choice(std::size_t i, std::initializer_list<std::string_view> words) {
    for (auto w : words)
      if (!args_[i].quoted && args_[i].text == w) {
        out_.text = args_[i].text;
        return {};
      }
    // Lists the choices by dropping the first word of the usage text: "network up|down" gives
    // "up|down". This works only for verbs with a single argument.
    return "'" + args_[i].text + "' is not one of: " + std::string(usage_.substr(usage_.find(' ') + 1));
  }
  std::string StoreValue(std::size_t i, bool intsOnly) {
    const Token& t = args_[i];
    // Only the bare word means that the key should not exist. A quoted "absent" falls through to
    // the error below, as stores hold numbers and no text.
    if (!t.quoted && t.text == "absent") {
      out_.absent = true;
      return {};
    }
    auto v = t.quoted ? std::nullopt : ParseStoreValue(t.text);
    if (!v) return "'" + t.text + "' is neither a 32-bit int nor a float with a '.', nor 'absent'";
    // A value such as 1.5 parses well enough but is no integer, so `expect pref` refuses it while
    // `expect save` takes it.
    if (intsOnly && !v->is_number_integer()) return "preferences hold ints only, got '" + t.text + "'";
    out_.value = std::move(*v);
    return {};
  }

 private:
  std::vector<Token> args_;
  std::string_view usage_;
  Command& out_;
};

// Returns the error text of a step that failed.
#define HM_TRY(expr)                                     \
  do {                                                   \
    if (std::string e_ = (expr); !e_.empty()) return e_; \
  } while (0)

// Session casts the count to int for RunFrames, so this limit must stay within int's range.
constexpr std::int64_t kMaxFrames = 10'000'000;
constexpr double kMaxSeconds = 1e6;

// Expects c.verb to be Verb::Expect already; ParseLine sets that before the words are looked at.
// Only c.check and the fields of the chosen expectation are filled here.
std::string ParseExpect(const Token& what, std::vector<Token> rest, Command& c) {
  const VerbInfo* info = nullptr;
  for (const auto& k : kChecks)
    if (!what.quoted && k.name == what.text) info = &k;
  if (!info) return "unknown expectation '" + what.text + "'";
  LineParser p(std::move(rest), info->usage, c);
  const std::string_view n = info->name;
  if (n == "label") {
    c.check = Check::Label;
    HM_TRY(p.Count(2));
    HM_TRY(p.Subject(0));
    // The token's text is taken as it stands, so 5 and "5" expect the same label. A label of
    // several words needs quotes, or Count(2) fails.
    c.text = p.At(1).text;
  } else if (n == "shown" || n == "hidden") {
    c.check = n == "shown" ? Check::Shown : Check::Hidden;
    HM_TRY(p.Count(1));
    HM_TRY(p.Subject(0));
  } else if (n == "field") {
    c.check = Check::Field;
    HM_TRY(p.Count(3));
    HM_TRY(p.Subject(0));
    HM_TRY(p.MemberAt(1));
    std::string error;
    auto v = TokenValue(p.At(2), error);
    if (!v) return error;
    c.value = std::move(*v);
  } else if (n == "save" || n == "pref") {
    c.check = n == "save" ? Check::Save : Check::Pref;
    HM_TRY(p.Count(2));
    HM_TRY(p.Subject(0));
    HM_TRY(p.StoreValue(1, n == "pref"));
  } else if (n == "scene") {
    c.check = Check::Scene;
    HM_TRY(p.Count(1));
    const Token& t = p.At(0);
    // A bare whole number is a build index and anything else a name, so 2 is the index and "2" in
    // quotes a scene with that name. -1 goes to Whole as well and is refused for its range, not
    // looked up as a name.
    if (!t.quoted && ParseInt(t.text)) {
      HM_TRY(p.Whole(0, "a build index", 0, std::numeric_limits<std::int32_t>::max()));
    } else {
      c.byName = true;
      c.text = t.text;
    }
  } else if (n == "timescale") {
    c.check = Check::TimeScale;
    HM_TRY(p.Count(1));
    HM_TRY(p.Number(0, "a time scale"));
  } else if (n == "fps") {
    c.check = Check::Fps;
    HM_TRY(p.Count(1));
    HM_TRY(p.Whole(0, "a frame rate", std::numeric_limits<std::int32_t>::min(),
                   std::numeric_limits<std::int32_t>::max()));
  } else if (n == "log" || n == "log-ever") {
    c.check = n == "log" ? Check::Log : Check::LogEver;
    HM_TRY(p.Count(1));
    c.text = p.At(0).text;
  } else if (n == "played") {
    c.check = Check::Played;
    HM_TRY(p.Count(2));
    HM_TRY(p.Subject(0));
    c.text = p.At(1).text;
  } else {
    c.check = Check::NoLogErrors;
    HM_TRY(p.Count(0));
  }
  return {};
}

// `tokens` must not be empty, as front() is read at once. The vectors made from it below are
// copies, so that `head` stays valid for the error text.
std::string ParseTokens(std::vector<Token> tokens, Command& c) {
  const Token& head = tokens.front();
  if (!head.quoted && head.text == "expect") {
    if (tokens.size() < 2) return "missing expectation; use: expect label|shown|hidden|field|save|pref|...";
    Token what = tokens[1];
    return ParseExpect(what, std::vector<Token>(tokens.begin() + 2, tokens.end()), c);
  }
  const VerbInfo* info = nullptr;
  for (const auto& k : kVerbs)
    if (!head.quoted && k.name == head.text) info = &k;
  if (!info) return "unknown verb '" + head.text + "'";
  LineParser p(std::vector<Token>(tokens.begin() + 1, tokens.end()), info->usage, c);
  const std::string_view n = info->name;
  if (n == "frames") {
    c.verb = Verb::Frames;
    HM_TRY(p.Count(1));
    HM_TRY(p.Whole(0, "a frame count", 1, kMaxFrames));
  } else if (n == "seconds") {
    c.verb = Verb::Seconds;
    HM_TRY(p.Count(1));
    HM_TRY(p.Number(0, "seconds"));
    // Zero is refused as well as negative values: a step that advances time has to advance it.
    if (!(c.number > 0 && c.number <= kMaxSeconds))
      return "seconds must be more than 0 and at most " + std::to_string(static_cast<int>(kMaxSeconds));
  } else if (n == "click" || n == "enter") {
    c.verb = n == "click" ? Verb::Click : Verb::Enter;
    HM_TRY(p.Count(1));
    HM_TRY(p.Subject(0));
  } else if (n == "slide") {
    c.verb = Verb::Slide;
    HM_TRY(p.Count(2));
    HM_TRY(p.Subject(0));
    HM_TRY(p.Number(1, "a slider value"));
    // Session converts the number to float for Slider::Move, and converting a double beyond
    // float's range is undefined in C++.
    if (std::abs(c.number) > std::numeric_limits<float>::max()) return "the slider value is beyond a float";
  } else if (n == "fire") {
    c.verb = Verb::Fire;
    HM_TRY(p.Count(2));
    HM_TRY(p.Subject(0));
    HM_TRY(p.MemberAt(1));
  } else if (n == "call") {
    c.verb = Verb::Call;
    HM_TRY(p.AtLeast(2));
    HM_TRY(p.Subject(0));
    HM_TRY(p.MemberAt(1));
    // The words after the member become the arguments in order: 3 "3" gives the array [3, "3"].
    // Their number is compared with the operation's parameters later, in CheckNames.
    c.value = json::array();
    for (std::size_t i = 2; i < p.Size(); ++i) {
      std::string error;
      auto v = TokenValue(p.At(i), error);
      if (!v) return error;
      c.value.push_back(std::move(*v));
    }
  } else if (n == "ads") {
    c.verb = Verb::Ads;
    HM_TRY(p.Count(1));
    HM_TRY(p.Choice(0, {"ready", "notready", "close", "complete", "leave"}));
  } else if (n == "network") {
    c.verb = Verb::Network;
    HM_TRY(p.Count(1));
    HM_TRY(p.Choice(0, {"up", "down"}));
  } else {
    c.verb = Verb::Look;
    HM_TRY(p.Count(0));
  }
  return {};
}

#undef HM_TRY

// A float widened to double would print with noise digits: 0.1f is 0.10000000149011612 as a
// double. When the double equals its float, the short float form "0.1" is printed instead; other
// numbers use the JSON library's text.
void DescribeInto(const json& v, std::string& out) {
  if (v.is_number_float()) {
    const double d = v.get<double>();
    const float f = static_cast<float>(d);
    if (std::isfinite(d) && static_cast<double>(f) == d) {
      out += FormatFloat(f);
      return;
    }
  }
  if (v.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      DescribeInto(v[i], out);
    }
    out += ']';
    return;
  }
  if (v.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [k, e] : v.items()) {
      if (!first) out += ", ";
      first = false;
      // With the replace handler, bytes that are not UTF-8 come out as replacement characters; the
      // default handler would throw.
      out += json(k).dump(-1, ' ', false, json::error_handler_t::replace) + ": ";
      DescribeInto(e, out);
    }
    out += '}';
    return;
  }
  out += v.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// `contentEnd` is written only on success and gets the end of the last token, so blanks before a
// comment are left out: for "look  # hi" it is 4.
std::vector<Token> Tokenize(std::string_view s, std::string& error, std::size_t* contentEnd) {
  std::vector<Token> out;
  std::size_t i = 0, lastEnd = 0;
  error.clear();
  auto fail = [&](std::string message) {
    error = std::move(message);
    out.clear();
    return out;
  };
  // Done before splitting. Cuts are made at ASCII characters, which never occur inside a longer
  // UTF-8 character, so the tokens are UTF-8 as well.
  if (!IsUtf8(s)) return fail("the line is not UTF-8 text");
  while (true) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    // '#' starts a comment only where a token could start. Within a bare word it is an ordinary
    // character, so a#b is one word.
    if (i == s.size() || s[i] == '#') break;
    Token t;
    if (s[i] == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < s.size()) {
        const char c = s[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // A backslash as the last character leaves `closed` false, so the line is reported as
          // unclosed text and s[i++] does not read past the end.
          if (i == s.size()) break;
          const char e = s[i++];
          if (e == '"' || e == '\\') t.text += e;
          else if (e == 'n') t.text += '\n';
          else return fail(std::string("unknown escape '\\") + e + "' in quoted text (use \\\" \\\\ or \\n)");
        } else {
          t.text += c;
        }
      }
      if (!closed) return fail("quoted text is not closed");
    } else if (s[i] == '[' || s[i] == '{') {
      const std::size_t end = SkipBracketed(s, i);
      if (end == std::string_view::npos) return fail(std::string("'") + s[i] + "' is not closed");
      t.text = std::string(s.substr(i, end - i));
      i = end;
    } else {
      const std::size_t start = i;
      while (i < s.size() && !IsBlank(s[i])) {
        if (s[i] == '"') return fail("a quote inside a word; put the whole text in quotes");
        ++i;
      }
      t.text = std::string(s.substr(start, i - start));
    }
    // Bare words end only at a blank or the end of the line, so this concerns quoted and bracketed
    // values: "a"b is refused, while "a"#note is a text followed by a comment.
    if (i < s.size() && !IsBlank(s[i]) && s[i] != '#')
      return fail("'" + std::string(1, s[i]) + "' right after " + (t.quoted ? "a quoted text" : "a value") +
                  "; leave a space");
    lastEnd = i;
    out.push_back(std::move(t));
  }
  if (contentEnd) *contentEnd = lastEnd;
  return out;
}

// A blank or comment line gives nullopt with `error` empty, since Tokenize clears it first.
// Callers must test `error` to tell that from a malformed line.
std::optional<Command> ParseLine(std::string_view line, int lineNumber, std::string& error) {
  std::size_t end = 0;
  std::vector<Token> tokens = Tokenize(line, error, &end);
  if (!error.empty() || tokens.empty()) return std::nullopt;
  Command c;
  c.line = lineNumber;
  std::string_view src = line.substr(0, end);
  while (!src.empty() && IsBlank(src.front())) src.remove_prefix(1);
  c.source = std::string(src);
  // The default for lines starting with `expect`; ParseTokens overwrites it for every other verb.
  c.verb = Verb::Expect;
  error = ParseTokens(std::move(tokens), c);
  if (!error.empty()) return std::nullopt;
  return c;
}

std::string ScriptError::ToString() const {
  return line > 0 ? where + ":" + std::to_string(line) + ": " + message : where + ": " + message;
}

Script ParseScript(std::string_view text, std::string where, std::vector<ScriptError>& errors) {
  Script script;
  script.where = std::move(where);
  int lineNumber = 0;
  // The second condition lets an empty text count as one blank line. After a final newline the
  // rest is empty and the loop ends, so "look\n" is one line, not two.
  while (!text.empty() || lineNumber == 0) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++lineNumber;
    // NUL is valid UTF-8 and not a blank, so Tokenize would take it into a word.
    if (line.find('\0') != std::string_view::npos) {
      errors.push_back({script.where, lineNumber, "a NUL byte in the line"});
      continue;
    }
    std::string error;
    auto c = ParseLine(line, lineNumber, error);
    if (!error.empty()) errors.push_back({script.where, lineNumber, std::move(error)});
    else if (c) script.commands.push_back(std::move(*c));
  }
  return script;
}

Script ReadScript(const std::filesystem::path& file, std::vector<ScriptError>& errors) {
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  // On some platforms a directory opens without an error, hence the separate test. The error_code
  // overload keeps is_directory from throwing.
  if (!in || std::filesystem::is_directory(file, ec)) {
    errors.push_back({file.string(), 0, "cannot read the script"});
    return Script{file.string(), {}};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseScript(text.str(), file.string(), errors);
}

std::optional<json> ParseStoreValue(std::string_view text) {
  if (text.find('.') != std::string_view::npos) {
    const auto d = ParseDouble(text);
    if (!d || std::abs(*d) > std::numeric_limits<float>::max()) return std::nullopt;
    // Rounding through float gives the value a 32-bit store would hold. A text without a '.' never
    // gets here, so 1e3 is refused: it is no whole number in ParseInt's form.
    return json(static_cast<double>(static_cast<float>(*d)));
  }
  if (text.starts_with('+')) return std::nullopt;
  const auto i = ParseInt(text);
  if (!i || *i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return json(*i);
}

// The order decides the meaning: quotes win over all else, so "true" in quotes is a string, and
// number forms come before ids.
std::optional<json> TokenValue(const Token& t, std::string& error) {
  if (t.quoted) return json(t.text);
  if (t.text == "true") return json(true);
  if (t.text == "false") return json(false);
  if (t.text == "null") return json(nullptr);
  if (t.text.starts_with('[') || t.text.starts_with('{')) {
    json v = json::parse(t.text, nullptr, false);
    if (v.is_discarded()) {
      error = "'" + t.text + "' is not a JSON value";
      return std::nullopt;
    }
    return v;
  }
  if (LooksNumeric(t.text)) {
    // A whole number too big for 64 bits fails here and is then read as a double, so
    // 9223372036854775808 loses its exact digits.
    if (auto i = ParseInt(t.text)) return json(*i);
    if (auto d = ParseDouble(t.text)) return json(*d);
    error = "'" + t.text + "' is not a number";
    return std::nullopt;
  }
  return json(t.text);
}

bool ValuesMatch(const json& expected, const json& found) {
  if (expected.is_number() && found.is_number()) {
    // Integers are compared as integers, because doubles would merge neighbours above 2^53.
    if (expected.is_number_integer() && found.is_number_integer()) return expected == found;
    const double a = expected.get<double>(), b = found.get<double>();
    // Also settles equal infinities, whose difference is NaN and would fail the test below. The
    // floor of 1.0 there makes the tolerance absolute near zero: 0 matches 0.0000005, and 1000
    // matches 1000.0005.
    if (a == b) return true;
    // Floats pass through 32 bits in the engine: compare at about their precision.
    return std::abs(a - b) <= 1e-6 * std::max({1.0, std::abs(a), std::abs(b)});
  }
  if (expected.is_array() && found.is_array()) {
    if (expected.size() != found.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (!ValuesMatch(expected[i], found[i])) return false;
    return true;
  }
  if (expected.is_object() && found.is_object()) {
    // With equal sizes and every expected key found, neither side can have a key the other lacks.
    // The order of keys does not matter.
    if (expected.size() != found.size()) return false;
    for (const auto& [k, v] : expected.items()) {
      auto it = found.find(k);
      if (it == found.end() || !ValuesMatch(v, *it)) return false;
    }
    return true;
  }
  return expected == found;
}

std::string Describe(const json& value) {
  std::string out;
  DescribeInto(value, out);
  return out;
}

std::string FormatFloat(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  std::string s(buf, r.ptr);
  // The ".0" goes before an exponent, or at the end when find gives npos and min picks the size:
  // "3" becomes "3.0" and "1e+10" becomes "1.0e+10".
  if (s.find('.') == std::string::npos) s.insert(std::min(s.find('e'), s.size()), ".0");
  return s;
}

// Built on the first call and kept until the program ends, so the reference stays valid. Verbs
// come first, then expectations, each in table order.
const std::vector<std::string>& UsageLines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> v;
    for (const auto& k : kVerbs) v.emplace_back(k.usage);
    for (const auto& k : kChecks) v.emplace_back(k.usage);
    return v;
  }();
  return lines;
}

}  // namespace hollowmere
