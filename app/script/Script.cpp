/*
 * Turns script text into commands, gathering errors by line. Text read from a file is cut into
 * lines, each line into tokens, and the leading one or two tokens pick a row of the verb table,
 * whose parse function reads the rest through Args. The Args readers check one argument and write
 * it into the command being built, mostly into a single slot per kind, so a later read overwrites
 * an earlier one. They index the arguments unchecked, so a verb's parse function has to check the
 * count first. A bad line is recorded and parsing goes on.
 */
#include "Script.h"

#include "core/Text.h"
#include "core/TextFile.h"

namespace hollowmere {

hm::Status Args::Count(std::size_t n) const {
  if (args_.size() == n) return {};
  return hm::Status::Fail("wrong number of arguments (" + std::to_string(args_.size()) +
                          "); use: " + std::string(usage_));
}

hm::Status Args::AtLeast(std::size_t n) const {
  if (args_.size() >= n) return {};
  return hm::Status::Fail("missing arguments; use: " + std::string(usage_));
}

hm::Status Args::Subject(std::size_t i) {
  if (args_[i].text.empty()) return hm::Status::Fail("an empty id or key");
  out_.subject = args_[i].text;
  return {};
}

// Splits at the first dot: `Door.open` gives Door and open, and `A.b.c` gives A and b.c. A quoted
// word, or one with nothing before or after that dot, is refused.
hm::Status Args::MemberAt(std::size_t i) {
  const Token& t = args_[i];
  const std::size_t dot = t.text.find('.');
  if (t.quoted || dot == std::string::npos || dot == 0 || dot + 1 == t.text.size())
    return hm::Status::Fail("'" + t.text + "' is not Type.name");
  out_.member = {t.text.substr(0, dot), t.text.substr(dot + 1)};
  return {};
}

// A quoted number is text and is refused. The result lands in the command's one number slot, so a
// verb that takes several numbers copies each out before it reads the next.
hm::Status Args::Number(std::size_t i, std::string_view what) {
  const auto v = args_[i].quoted ? std::nullopt : ParseNumber(args_[i].text);
  if (!v) return hm::Status::Fail("'" + args_[i].text + "' is not a number (" + std::string(what) + ")");
  out_.number = *v;
  return {};
}

hm::Status Args::Whole(std::size_t i, std::string_view what, std::int64_t lo, std::int64_t hi) {
  const auto v = args_[i].quoted ? std::nullopt : ParseWhole(args_[i].text);
  if (!v || *v < lo || *v > hi)
    return hm::Status::Fail("'" + args_[i].text + "' is not " + std::string(what) + " (a whole number from " +
                            std::to_string(lo) + " to " + std::to_string(hi) + ")");
  // Stored as a double like other numbers, which is exact for whole numbers up to 2^53 in size.
  out_.number = static_cast<double>(*v);
  return {};
}

hm::Status Args::Choice(std::size_t i, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (!args_[i].quoted && args_[i].text == w) {
      out_.text = args_[i].text;
      return {};
    }
  // The words offered come from the usage line after its first space, not from the list tested
  // above: `press jump|attack|throw` gives `jump|attack|throw`. The two have to be kept in step.
  return hm::Status::Fail("'" + args_[i].text + "' is not one of: " + std::string(usage_.substr(usage_.find(' ') + 1)));
}

// The bare word `absent` sets a flag and leaves the value alone, so a verb has to look at the flag
// before the value. Quoted, it is refused like other quoted text.
hm::Status Args::StoreValue(std::size_t i, bool intsOnly) {
  const Token& t = args_[i];
  if (!t.quoted && t.text == "absent") {
    out_.absent = true;
    return {};
  }
  auto v = t.quoted ? std::nullopt : ParseStoreValue(t.text);
  if (!v) return hm::Status::Fail("'" + t.text + "' is neither a 32-bit int nor a float with a '.', nor 'absent'");
  if (intsOnly && !v->is_number_integer()) return hm::Status::Fail("preferences hold ints only, got '" + t.text + "'");
  out_.value = std::move(*v);
  return {};
}

// Writes where the caller says instead of into a fixed slot of the command, so a verb can read
// several values without one replacing another.
hm::Status Args::Value(std::size_t i, nlohmann::json& into) {
  hm::Result<nlohmann::json> v = TokenValue(args_[i]);
  if (!v) return v.GetStatus();
  into = std::move(v).Value();
  return {};
}

namespace {

std::string ExpectationNames() {
  std::string names;
  for (const Verb& v : VerbTable())
    if (v.IsExpectation()) names += (names.empty() ? "" : "|") + std::string(v.name.substr(7));
  return names;
}

std::string DidYouMean(const std::string& wrong, const std::vector<std::string>& names) {
  const std::string near = hm::ClosestName(wrong, names);
  return near.empty() ? std::string() : " (did you mean '" + near + "'?)";
}

// Finds the verb the words start with and lets it read the rest.
hm::Status ParseTokens(std::vector<Token> tokens, Command& c) {
  const Token& head = tokens.front();
  std::size_t taken = 1;
  std::string name = head.text;
  // An expectation is one table name made of two words, so both are joined before the lookup. A
  // quoted "expect" is not the keyword and falls through to the unknown verb error.
  if (!head.quoted && head.text == "expect") {
    if (tokens.size() < 2) return hm::Status::Fail("missing expectation; use: expect " + ExpectationNames() + " ...");
    const Token& what = tokens[1];
    name = what.quoted ? std::string() : "expect " + what.text;
    c.verb = FindVerb(name);
    if (!c.verb) {
      std::vector<std::string> names;
      for (const Verb& v : VerbTable())
        if (v.IsExpectation()) names.emplace_back(v.name.substr(7));
      return hm::Status::Fail("unknown expectation '" + what.text + "'" + DidYouMean(what.text, names));
    }
    taken = 2;
  } else {
    c.verb = head.quoted ? nullptr : FindVerb(name);
    if (!c.verb || c.verb->IsExpectation()) {
      c.verb = nullptr;
      std::vector<std::string> names{"expect"};
      for (const Verb& v : VerbTable())
        if (!v.IsExpectation()) names.emplace_back(v.name);
      return hm::Status::Fail("unknown verb '" + head.text + "'" + DidYouMean(head.text, names));
    }
  }
  // The verb's own words are left out, so index 0 is its first argument: `expect force knight 0 0
  // 500 0.1` skips two tokens and passes five, with knight at 0.
  Args args(std::vector<Token>(tokens.begin() + static_cast<std::ptrdiff_t>(taken), tokens.end()), c.verb->usage, c);
  return c.verb->parse(args, c);
}

}  // namespace

hm::Result<std::optional<Command>> ParseLine(std::string_view line, int lineNumber) {
  std::size_t end = 0;
  hm::Result<std::vector<Token>> words = Tokenize(line, &end);
  if (!words) return words.GetStatus();
  std::vector<Token> tokens = std::move(words).Value();
  // A line without tokens succeeds with an empty optional, which callers must tell apart from a
  // failure.
  if (tokens.empty()) return std::optional<Command>();
  Command c;
  c.line = lineNumber;
  std::string_view src = line.substr(0, end);
  while (!src.empty() && IsBlank(src.front())) src.remove_prefix(1);
  c.source = std::string(src);
  if (hm::Status parsed = ParseTokens(std::move(tokens), c); !parsed) return parsed;
  return std::optional<Command>(std::move(c));
}

std::string ScriptError::ToString() const {
  return line > 0 ? where + ":" + std::to_string(line) + ": " + message : where + ": " + message;
}

Script ParseScript(std::string_view text, std::string where, std::vector<ScriptError>& errors) {
  Script script;
  script.where = std::move(where);
  // Some editors start a UTF-8 file with a byte-order mark; it is no part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int lineNumber = 0;
  while (!text.empty() || lineNumber == 0) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++lineNumber;
    if (line.find('\0') != std::string_view::npos) {
      errors.push_back({script.where, lineNumber, "a NUL byte in the line"});
      // The line has been counted already, so later errors keep their right numbers.
      continue;
    }
    hm::Result<std::optional<Command>> c = ParseLine(line, lineNumber);
    // Three outcomes: an error is recorded, a command is kept, and an empty optional adds nothing.
    if (!c) errors.push_back({script.where, lineNumber, c.Why()});
    else if (*c) script.commands.push_back(std::move(**c));
  }
  // Holds the lines that parsed even when others failed, so a caller learns of failure from the
  // error list, not from the script.
  return script;
}

Script ReadScript(const std::filesystem::path& file, std::vector<ScriptError>& errors) {
  const hm::Result<std::string> text = hm::ReadTextFile(file);
  if (!text) {
    errors.push_back({file.string(), 0, "cannot read the script: the file " + text.Why()});
    return Script{file.string(), {}};
  }
  return ParseScript(*text, file.string(), errors);
}

const std::vector<std::string>& UsageLines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> v;
    for (const Verb& k : VerbTable()) v.emplace_back(k.usage);
    return v;
  }();
  return lines;
}

}  // namespace hollowmere
