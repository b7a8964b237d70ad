#include "scene/JsonLines.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <unordered_map>

namespace hm::detail {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxDepth = kMaxJsonDepth;

struct LineCounter {
  int line = 1;
  char last = 0;
};

// Counts the newlines the parser has consumed; the parser reads one character at
// a time, so at each event the count is the line of what it just read.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* p, LineCounter* counter) : p_(p), counter_(counter) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    counter_->last = *p_;
    if (*p_ == '\n') ++counter_->line;
    ++p_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
  bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

 private:
  const char* p_;
  LineCounter* counter_;
};

// The slow reading: every value's line kept, under its JSON pointer. Only taken when
// a line must be reported, or when the fast reading found a fault it cannot place.
struct LinedJson {
  Json value;
  std::unordered_map<std::string, int> lines;
};

// Where the text stopped being JSON, kept by both builders for the error message.
class SyntaxErrorSink {
 public:
  bool parse_error(std::size_t position, const std::string&, const Json::exception& e) {
    syntax_ = true;
    position_ = position;
    message_ = e.what();
    return false;
  }

  bool SyntaxError() const { return syntax_; }
  std::size_t ErrorPosition() const { return position_; }
  const std::string& ErrorMessage() const { return message_; }

 private:
  bool syntax_ = false;
  std::size_t position_ = 0;
  std::string message_;
};

class LineBuilder : public SyntaxErrorSink {
 public:
  LineBuilder(LinedJson& out, std::vector<JsonTextError>& errors, const LineCounter& counter)
      : out_(out), errors_(errors), counter_(counter) {}

  bool null() { return Put(nullptr, false); }
  bool boolean(bool v) { return Put(v, false); }
  bool number_integer(Json::number_integer_t v) { return Put(v, true); }
  bool number_unsigned(Json::number_unsigned_t v) { return Put(v, true); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return Put(v, true); }
  bool string(Json::string_t& v) { return Put(std::move(v), false); }
  bool binary(Json::binary_t& v) { return Put(Json::binary(std::move(v)), false); }

  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(Json::string_t& k) {
    Frame& f = stack_.back();
    if (f.container->contains(k)) {
      errors_.push_back({counter_.line, "key \"" + k + "\" appears twice in one object"});
      duplicate_ = true;
    }
    f.key = std::move(k);
    f.keyLine = counter_.line;
    return true;
  }


  bool Failed() const { return duplicate_ || deep_; }

 private:
  struct Frame {
    Json* container;
    std::string pointer;
    std::string key;
    int keyLine = 0;
  };

  int Line(bool lookahead) const {
    // A number ends only when the parser has read the character after it.
    return lookahead && counter_.last == '\n' ? counter_.line - 1 : counter_.line;
  }

  // Places `value` where the parser is; returns it and its pointer.
  std::pair<Json*, std::string> Place(Json value, int line) {
    if (stack_.empty()) {
      out_.value = std::move(value);
      out_.lines[""] = line;
      return {&out_.value, ""};
    }
    Frame& f = stack_.back();
    if (f.container->is_array()) {
      std::string p = f.pointer + "/" + std::to_string(f.container->size());
      out_.lines[p] = line;
      f.container->push_back(std::move(value));
      return {&f.container->back(), p};
    }
    std::string p = f.pointer + "/" + PointerToken(f.key);
    out_.lines[p] = f.keyLine;
    Json& slot = (*f.container)[f.key];
    slot = std::move(value);
    return {&slot, p};
  }

  bool Put(Json value, bool lookahead) {
    Place(std::move(value), Line(lookahead));
    return true;
  }

  bool Open(Json container) {
    if (stack_.size() >= kMaxDepth) {
      errors_.push_back({counter_.line, "nested more than " + std::to_string(kMaxDepth) + " levels deep"});
      deep_ = true;
      return false;
    }
    // Children are added only to the innermost container, so this pointer stays valid.
    auto [at, pointer] = Place(std::move(container), counter_.line);
    stack_.push_back(Frame{at, std::move(pointer), {}, 0});
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  LinedJson& out_;
  std::vector<JsonTextError>& errors_;
  const LineCounter& counter_;
  std::vector<Frame> stack_;
  bool duplicate_ = false;
  bool deep_ = false;
};

// The fast reading: the value only. Faults other than syntax errors are only
// noticed here; the slow reading then says where they are.
class FastBuilder : public SyntaxErrorSink {
 public:
  explicit FastBuilder(Json& out) : out_(out) {}

  bool null() { return Put(nullptr); }
  bool boolean(bool v) { return Put(v); }
  bool number_integer(Json::number_integer_t v) { return Put(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return Put(v); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return Put(v); }
  bool string(Json::string_t& v) { return Put(std::move(v)); }
  bool binary(Json::binary_t& v) { return Put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) { return Open(Json::value_t::object); }
  bool start_array(std::size_t) { return Open(Json::value_t::array); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(Json::string_t& k) {
    key_ = std::move(k);
    return true;
  }

  // A key twice in one object, or nesting too deep.
  bool Faulty() const { return faulty_; }

 private:
  Json* Place(Json&& value) {
    if (stack_.empty()) {
      out_ = std::move(value);
      return &out_;
    }
    Json& container = *stack_.back();
    if (container.is_array()) {
      container.get_ref<Json::array_t&>().push_back(std::move(value));
      return &container.get_ref<Json::array_t&>().back();
    }
    auto [at, added] = container.get_ref<Json::object_t&>().emplace(std::move(key_), std::move(value));
    if (!added) faulty_ = true;
    return &at->second;
  }

  bool Put(Json&& value) {
    Place(std::move(value));
    return !faulty_;
  }

  bool Open(Json::value_t kind) {
    if (stack_.size() >= kMaxDepth) {
      faulty_ = true;
      return false;
    }
    // Children are added only to the innermost container, so this pointer stays valid.
    Json* at = Place(Json(kind));
    stack_.push_back(at);
    return !faulty_;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  Json& out_;
  std::vector<Json*> stack_;
  std::string key_;
  bool faulty_ = false;
};

// The parser's description of a syntax error without its echo of the text read:
// "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error
// while parsing value - invalid literal; last read: '...'; expected ..." becomes
// "syntax error while parsing value - invalid literal; expected ...". The echo can
// be the whole rest of a file; the excerpt made below replaces it.
std::string Description(std::string_view what) {
  if (const std::size_t at = what.find(": syntax error"); at != std::string_view::npos) what.remove_prefix(at + 2);
  else if (const std::size_t colon = what.find("] "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
  constexpr std::string_view kEcho = "; last read: '";
  const std::size_t echo = what.find(kEcho);
  if (echo == std::string_view::npos) return std::string(what.substr(0, 200));
  std::string out(what.substr(0, std::min<std::size_t>(echo, 200)));
  constexpr std::string_view kExpected = "'; expected ";
  if (const std::size_t expected = what.rfind(kExpected); expected != std::string_view::npos && expected > echo)
    out += "; expected " + std::string(what.substr(expected + kExpected.size(), 200));
  return out;
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not a whole one.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

TextPosition PositionOf(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  TextPosition p;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') {
      ++p.line;
      lineStart = i + 1;
    }
  p.column = static_cast<int>(std::min<std::size_t>(offset - lineStart, 1u << 30)) + 1;
  return p;
}

std::string Excerpt(std::string_view text, std::size_t offset) {
  constexpr std::size_t kBefore = 24, kAfter = 16;
  offset = std::min(offset, text.size());
  std::size_t from = offset > kBefore ? offset - kBefore : 0;
  const std::size_t to = std::min(text.size(), offset + kAfter);
  // Start on a character, not inside one.
  while (from < offset && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = from; i < to;) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      if (b == '\\' || b == '"') out += '\\';
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (b >= 0x80) {
      if (const std::size_t n = Utf8Length(text, i); n != 0 && i + n <= to) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    switch (b) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    ++i;
  }
  return out;
}

std::string PointerToken(std::string_view key) {
  std::string out;
  for (char ch : key) {
    if (ch == '~') out += "~0";
    else if (ch == '/') out += "~1";
    else out += ch;
  }
  return out;
}

namespace {

std::string NulError(std::string_view text, std::size_t nul, int& line) {
  const TextPosition at = PositionOf(text, nul);
  line = at.line;
  return "a NUL byte (column " + std::to_string(at.column) + "); a JSON text holds none";
}

// The parser counts a position one past the character it stopped at.
JsonTextError SyntaxErrorAt(std::string_view text, std::size_t position, const std::string& what) {
  const std::size_t at = position > 0 ? position - 1 : 0;
  const TextPosition where = PositionOf(text, at);
  return {where.line, Description(what) + " (column " + std::to_string(where.column) + ", near \"" +
                          Excerpt(text, at) + "\")"};
}

bool ReadWithLines(std::string_view text, LinedJson& out, std::vector<JsonTextError>& errors) {
  out = {};
  LineCounter counter;
  LineBuilder builder(out, errors, counter);
  const bool parsed = Json::sax_parse(CountingIterator(text.data(), &counter),
                                      CountingIterator(text.data() + text.size(), &counter), &builder);
  if (builder.SyntaxError()) errors.push_back(SyntaxErrorAt(text, builder.ErrorPosition(), builder.ErrorMessage()));
  return parsed && !builder.Failed();
}

}  // namespace

struct JsonLines::State {
  std::string text;
  bool indexed = false;
  std::unordered_map<std::string, int> lines;
};

JsonLines::JsonLines(std::string text) : state_(std::make_shared<State>()) { state_->text = std::move(text); }

int JsonLines::LineOf(std::string_view pointer) const {
  if (!state_) return 0;
  State& s = *state_;
  if (!s.indexed) {
    s.indexed = true;
    LinedJson lined;
    std::vector<JsonTextError> ignored;
    ReadWithLines(s.text, lined, ignored);
    s.lines = std::move(lined.lines);
  }
  std::string at(pointer);
  while (true) {
    if (auto it = s.lines.find(at); it != s.lines.end()) return it->second;
    if (at.empty()) return 0;
    at.resize(at.rfind('/'));
  }
}

bool ParseJson(std::string_view text, JsonDocument& out, std::vector<JsonTextError>& errors) {
  out = {};
  // The parser would take a NUL byte for the end of the text and ignore the rest.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    JsonTextError e;
    e.message = NulError(text, nul, e.line);
    errors.push_back(std::move(e));
    return false;
  }
  FastBuilder builder(out.value);
  const bool parsed = Json::sax_parse(text.data(), text.data() + text.size(), &builder);
  if (builder.SyntaxError()) {
    errors.push_back(SyntaxErrorAt(text, builder.ErrorPosition(), builder.ErrorMessage()));
    out = {};
    return false;
  }
  if (!parsed || builder.Faulty()) {
    LinedJson lined;
    const std::size_t before = errors.size();
    if (ReadWithLines(text, lined, errors) || errors.size() == before)
      errors.push_back({0, "the JSON text could not be read"});  // the two readings disagree: never expected
    out = {};
    return false;
  }
  out.lines = JsonLines(std::string(text));
  return true;
}

}  // namespace hm
