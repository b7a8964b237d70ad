// JSON text read with the line of every value kept, so that content errors can
// name their line (nlohmann::json keeps none). Used by the scene loader.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hm::detail {

// The deepest nesting of lists and records any JSON text of ours may have: scene
// files and the values written in session scripts alike.
inline constexpr std::size_t kMaxJsonDepth = 200;

struct JsonWithLines {
  nlohmann::json value;
  // JSON pointer -> line; for a member of an object, the line of its key.
  std::unordered_map<std::string, int> lines;
  // Line of the value at `pointer`, or of the nearest value enclosing it; 0 when unknown.
  int LineOf(std::string pointer) const;
};

struct JsonTextError {
  int line = 0;
  std::string message;
};

// False, with `errors` filled, on a syntax error, a key given twice in one object,
// or nesting deeper than any content needs.
bool ParseJsonWithLines(std::string_view text, JsonWithLines& out, std::vector<JsonTextError>& errors);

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
