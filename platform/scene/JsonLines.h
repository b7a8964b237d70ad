// JSON text read for content, with the line of any value found when an error must
// name it (nlohmann::json keeps none). Used by the scene loader and the build list.
#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace hm::detail {

// The deepest nesting of lists and records any JSON text of ours may have: scene
// files and the values written in session scripts alike.
inline constexpr std::size_t kMaxJsonDepth = 200;

struct JsonTextError {
  int line = 0;
  std::string message;
};

// The line of any part of a JSON text, found by reading the text again the first
// time one is asked for: content that is valid never pays for it. Copies share the text.
class JsonLines {
 public:
  JsonLines() = default;
  explicit JsonLines(std::string text);
  // Line of the value at `pointer` (for a member of an object, the line of its key), or
  // of the nearest value enclosing it; 0 when unknown.
  int LineOf(std::string_view pointer) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct JsonDocument {
  nlohmann::json value;
  JsonLines lines;
  int LineOf(std::string_view pointer) const { return lines.LineOf(pointer); }
};

// False, with `errors` filled, on a syntax error, a NUL byte, a key given twice in one
// object, or nesting deeper than any content needs.
[[nodiscard]] bool ParseJson(std::string_view text, JsonDocument& out, std::vector<JsonTextError>& errors);

struct TextPosition {
  int line = 1;
  int column = 1;  // in bytes
};
// Line and column of the byte at `offset`.
TextPosition PositionOf(std::string_view text, std::size_t offset);

// A short piece of `text` around the byte at `offset`, fit to quote in a message:
// control characters and broken UTF-8 written as escapes, whatever the text holds.
std::string Excerpt(std::string_view text, std::size_t offset);

// "a/b" -> "a~1b", for building JSON pointers from keys.
std::string PointerToken(std::string_view key);

}  // namespace hm::detail
