// Session scripts: line-based steps and expectations run against the engine by
// `hollowmere run` and `hollowmere play`. Parsing needs no engine, so a whole
// script is checked for syntax before anything runs. The words of a line come
// from Tokenizer.h, values from ScriptValues.h, and the verbs from Verbs.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ScriptValues.h"
#include "Tokenizer.h"
#include "Verbs.h"

namespace hollowmere {

// "Type.name": a component type of the registry and one of its fields or operations.
struct Member {
  std::string type;
  std::string name;
};

struct Command {
  int line = 0;
  std::string source;         // the line as written, without comment and outer blanks
  const Verb* verb = nullptr;  // a row of VerbTable(); set on every parsed command
  std::string subject;  // object id, or store key for save / pref
  Member member;        // fire, call, expect field
  std::string text;     // label text, log text, clip name, scene name, ads / network state
  double number = 0;    // frame count, seconds, slider value, time scale, fps, scene index
  bool absent = false;  // expect save / pref KEY absent
  bool byName = false;  // expect scene NAME rather than a build index
  std::string level;    // expect log / log-ever: "info" or "error", empty for any level
  // expect field: the expected JSON; expect save / pref: an int or a float;
  // call: the array of arguments.
  nlohmann::json value;

  std::string_view Name() const { return verb ? verb->name : std::string_view{}; }
  bool IsExpectation() const { return verb && verb->IsExpectation(); }
};

// The words after a verb's name, with the readers a verb's parse step uses. Each
// reader stores what it read into the command: ok, or why the word does not fit.
class Args {
 public:
  Args(std::vector<Token> args, std::string_view usage, Command& out)
      : args_(std::move(args)), usage_(usage), out_(out) {}

  hm::Status Count(std::size_t n) const;
  hm::Status AtLeast(std::size_t n) const;
  const Token& At(std::size_t i) const { return args_[i]; }
  std::size_t Size() const { return args_.size(); }

  hm::Status Subject(std::size_t i);                          // a non-empty id or key
  hm::Status MemberAt(std::size_t i);                         // Type.name
  hm::Status Number(std::size_t i, std::string_view what);    // any finite number
  hm::Status Whole(std::size_t i, std::string_view what, std::int64_t lo, std::int64_t hi);
  hm::Status Choice(std::size_t i, std::initializer_list<std::string_view> words);  // into text
  hm::Status StoreValue(std::size_t i, bool intsOnly);        // a store value or `absent`
  hm::Status Value(std::size_t i, nlohmann::json& into);      // a script value (see TokenValue)

 private:
  std::vector<Token> args_;
  std::string_view usage_;
  Command& out_;
};

// One line: the command, none for a blank or comment line, or why it is malformed.
hm::Result<std::optional<Command>> ParseLine(std::string_view line, int lineNumber);

struct ScriptError {
  std::string where;  // script path as given
  int line = 0;       // 0 when the whole file is at fault
  std::string message;
  std::string ToString() const;  // "where:line: message"
};

struct Script {
  std::string where;
  std::vector<Command> commands;
};

// Parses every line, collecting every error (none run when there is one). The errors are a
// list, not one failure: a script's author sees them all at once.
Script ParseScript(std::string_view text, std::string where, std::vector<ScriptError>& errors);
// Reads and parses a script file; an unreadable file is one error with line 0.
Script ReadScript(const std::filesystem::path& file, std::vector<ScriptError>& errors);

// One line per verb, for `help` and the docs.
const std::vector<std::string>& UsageLines();

}  // namespace hollowmere
