#include "json/JsonRecords.h"

namespace hm::json {

namespace {

// Nesting depth outside strings; stops counting once past the limit.
bool NestsTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') --depth;
  }
  return false;
}

}  // namespace

std::string Got(const Value& j) {
  switch (j.type()) {
    case Value::value_t::null: return "got null";
    case Value::value_t::boolean: return "got " + std::string(j.get<bool>() ? "true" : "false");
    case Value::value_t::string: return "got a text";
    case Value::value_t::array: return "got a list";
    case Value::value_t::object: return "got an object";
    default: return "got the number " + j.dump();
  }
}

std::optional<Value> Parse(std::string_view text, std::string& error) {
  if (NestsTooDeep(text)) {
    error = "the text nests lists or objects deeper than " + std::to_string(kMaxDepth);
    return std::nullopt;
  }
  try {
    return Value::parse(text.begin(), text.end());
  } catch (const Value::exception& e) {
    error = std::string("not JSON: ") + e.what();
    return std::nullopt;
  }
}

std::string Dump(const Value& value, bool pretty) {
  return value.dump(pretty ? 4 : -1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace hm::json
