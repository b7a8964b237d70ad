/*
 * Turns a content fault into one line of text, and JSON syntax faults into SceneErrors that carry
 * their file and line.
 */
#include "scene/SceneError.h"

#include "scene/JsonLines.h"

namespace hm {

std::string SceneError::ToString() const {
  std::string text = file;
  if (line > 0) text += ":" + std::to_string(line);
  text += ": ";
  std::string where;
  auto add = [&where](std::string_view what, const std::string& name) {
    if (name.empty()) return;
    where += (where.empty() ? "" : ", ") + std::string(what) + " " + detail::Quoted(name);
  };
  add("object", objectId);
  add("component", component);
  add("field", field);
  if (!where.empty()) text += where + ": ";
  return text + message;
}

namespace detail {

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

bool ParseJsonText(std::string_view text, const std::string& file, JsonDocument& doc, std::vector<SceneError>& errors) {
  std::vector<JsonTextError> syntax;
  if (ParseJson(text, doc, syntax)) return true;
  // The empty strings are object, component and field: text that does not parse has none to name.
  for (const auto& e : syntax) errors.push_back(SceneError{file, e.line, "", "", "", "JSON: " + e.message});
  return false;
}

}  // namespace detail

}  // namespace hm
