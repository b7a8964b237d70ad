// Session scripts: line-based steps and expectations run against the engine by
// `hollowmere run` and `hollowmere play`. Parsing needs no engine, so a whole
// script is checked for syntax before anything runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace hollowmere {

struct Token {
  std::string text;
  bool quoted = false;  // written in double quotes: always text, never a number or an id
};

// Splits a line into words, "quoted texts" and [JSON] / {JSON} values (which may
// hold spaces). A '#' outside quotes starts a comment. Empty with `error` set on
// bad syntax; `contentEnd`, when given, receives where the comment begins.
std::vector<Token> Tokenize(std::string_view line, std::string& error, std::size_t* contentEnd = nullptr);

enum class Verb { Frames, Seconds, Click, Slide, Enter, Fire, Call, Ads, Network, Look, Expect };

enum class Check { Label, Shown, Hidden, Field, Save, Pref, Scene, TimeScale, Fps, Log, LogEver, Played, NoLogErrors };

// "Type.name": a component type of the registry and one of its fields or operations.
struct Member {
  std::string type;
  std::string name;
};

struct Command {
  int line = 0;
  std::string source;  // the line as written, without comment and outer blanks
  Verb verb = Verb::Look;
  Check check = Check::Label;  // for Verb::Expect
  std::string subject;  // object id, or store key for save / pref
  Member member;        // fire, call, expect field
  std::string text;     // label text, log text, clip name, scene name, ads / network state
  double number = 0;    // frame count, seconds, slider value, time scale, fps, scene index
  bool absent = false;  // expect save / pref KEY absent
  bool byName = false;  // expect scene NAME rather than a build index
  // expect field: the expected JSON; expect save / pref: an int or a float;
  // call: the array of arguments.
  nlohmann::json value;
};

// One line: nullopt for a blank or comment line, or with `error` set when malformed.
std::optional<Command> ParseLine(std::string_view line, int lineNumber, std::string& error);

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

// Parses every line, collecting every error (none run when there is one).
Script ParseScript(std::string_view text, std::string where, std::vector<ScriptError>& errors);
// Reads and parses a script file; an unreadable file is one error with line 0.
Script ReadScript(const std::filesystem::path& file, std::vector<ScriptError>& errors);

// A store value written on a line or the command line: a "." makes it a float,
// otherwise it is a 32-bit int. nullopt for anything else.
std::optional<nlohmann::json> ParseStoreValue(std::string_view text);

// A script value as JSON: quoted text is a string; a bare word is a number,
// true, false, null, a [list] / {record} in JSON, or else a string (an object id).
// nullopt with `error` set for a bracketed value that is not JSON or a bad number.
std::optional<nlohmann::json> TokenValue(const Token& token, std::string& error);

// Expected against found: numbers within a millionth (relative) unless both
// are integers, lists and records element by element, anything else exactly.
bool ValuesMatch(const nlohmann::json& expected, const nlohmann::json& found);
// JSON text for traces; a number that is exactly a float prints as that float.
std::string Describe(const nlohmann::json& value);
// Shortest text that reads back as the same float, always with a "." (or "nan", "inf").
std::string FormatFloat(float value);

// One line per verb, for `help` and the docs.
const std::vector<std::string>& UsageLines();

}  // namespace hollowmere
