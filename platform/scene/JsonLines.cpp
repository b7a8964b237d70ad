#include "scene/JsonLines.h"

#include <cstddef>
#include <iterator>
#include <regex>

namespace hm::detail {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxDepth = 200;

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

class Builder {
 public:
  Builder(JsonWithLines& out, std::vector<JsonTextError>& errors, const LineCounter& counter)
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

  bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..."
    static const std::regex shape(R"(line (\d+), column \d+: (.*))");
    std::cmatch m;
    const char* what = e.what();
    if (std::regex_search(what, m, shape)) errors_.push_back({std::stoi(m[1].str()), m[2].str()});
    else errors_.push_back({counter_.line, what});
    return false;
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

  JsonWithLines& out_;
  std::vector<JsonTextError>& errors_;
  const LineCounter& counter_;
  std::vector<Frame> stack_;
  bool duplicate_ = false;
  bool deep_ = false;
};

}  // namespace

std::string PointerToken(std::string_view key) {
  std::string out;
  for (char ch : key) {
    if (ch == '~') out += "~0";
    else if (ch == '/') out += "~1";
    else out += ch;
  }
  return out;
}

int JsonWithLines::LineOf(std::string pointer) const {
  while (true) {
    if (auto it = lines.find(pointer); it != lines.end()) return it->second;
    if (pointer.empty()) return 0;
    pointer.resize(pointer.rfind('/'));
  }
}

bool ParseJsonWithLines(std::string_view text, JsonWithLines& out, std::vector<JsonTextError>& errors) {
  out = {};
  LineCounter counter;
  Builder builder(out, errors, counter);
  const bool parsed = Json::sax_parse(CountingIterator(text.data(), &counter),
                                      CountingIterator(text.data() + text.size(), &counter), &builder);
  return parsed && !builder.Failed();
}

}  // namespace hm::detail
