// An authoring fault of the content (a scene file or the build list), with where it is.
// Readers of the content gather these in a list rather than stop at one failure: an
// author sees every fault at once, and what is sound (the other entries of a build list)
// is still read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hm {

struct SceneError {
  std::string file;
  int line = 0;  // JSON line when known, else 0
  std::string objectId;
  std::string component;
  std::string field;  // or the action / argument
  std::string message;
  std::string ToString() const;  // "file:line: object 'id', component 'C', field 'f': message"
};

namespace detail {

struct JsonDocument;

// "'text'", as messages quote names.
std::string Quoted(std::string_view s);

// Parses a content file's JSON text; false, with each fault added to `errors` under
// `file`, when it is not JSON we accept.
[[nodiscard]] bool ParseJsonText(std::string_view text, const std::string& file, JsonDocument& doc, std::vector<SceneError>& errors);

}  // namespace detail

}  // namespace hm
