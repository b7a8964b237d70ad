#include "json/JsonRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Builds a value as the parser reads it, members in the text's order. The library's own
// ordered object finds where a member goes by looking along every member before it, so an
// object of n members would cost n * n / 2 comparisons of names. Here an object's members
// are gathered apart, found by an index of their names' hashes once there are more than a few, and
// moved into the object, whose room is taken once, when it closes. A name given twice keeps
// its first place and its last value, as the library's own reading does.
class OrderedBuilder {
 public:
  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  bool null() { return Put(nullptr); }
  bool boolean(bool v) { return Put(v); }
  bool number_integer(number_integer_t v) { return Put(v); }
  bool number_unsigned(number_unsigned_t v) { return Put(v); }
  bool number_float(number_float_t v, const string_t&) { return Put(v); }
  bool string(string_t& v) { return Put(std::move(v)); }
  bool binary(binary_t& v) { return Put(Value::binary(std::move(v))); }
  bool start_object(std::size_t) { return Begin(Value::object()); }
  bool start_array(std::size_t) { return Begin(Value::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool end_object() {
    Opened& top = open_.back();
    auto& object = static_cast<Value::object_t::Container&>(top.value->get_ref<Value::object_t&>());
    object.reserve(top.members.size());
    for (auto& [name, value] : top.members) object.emplace_back(std::move(name), std::move(value));
    open_.pop_back();
    return true;
  }
  bool key(string_t& name) {
    Opened& top = open_.back();
    const std::size_t hash = std::hash<std::string_view>{}(name);
    std::size_t at = Find(top, name, hash);
    if (at == kCollided) {
      error = "the names of an object's members collide in its index past " + std::to_string(kMaxProbes) +
              " places: refused as made to be slow";
      return false;
    }
    if (at == top.members.size()) {
      top.members.emplace_back(std::move(name), nullptr);
      if (!top.slots.empty() || top.members.size() > kScanned) Index(top, hash, at);
    }
    slot_ = &top.members[at].second;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error = e.what();
    return false;
  }

  Value root;
  std::string error;

 private:
  // Up to this many members a name is looked for along them, past it in the index.
  static constexpr std::size_t kScanned = 16;
  // Names whose hashes collide on purpose would make every look-up walk the same run of the
  // index; names of any real text never need this many places.
  static constexpr std::size_t kMaxProbes = 1024;
  static constexpr std::size_t kCollided = SIZE_MAX;

  struct Opened {
    Value* value;
    std::vector<std::pair<std::string, Value>> members;  // an object's, until it closes
    // Past kScanned members: open addressing over a power of two of slots, each the hash of
    // a name and its member's place + 1 (0 for a free slot), at most half of them taken.
    std::vector<std::pair<std::size_t, std::size_t>> slots;
  };

  static std::size_t Find(const Opened& top, const std::string& name, std::size_t hash) {
    if (top.slots.empty()) {
      for (std::size_t i = 0; i < top.members.size(); ++i)
        if (top.members[i].first == name) return i;
      return top.members.size();
    }
    const std::size_t mask = top.slots.size() - 1;
    for (std::size_t i = hash & mask, probes = 0;; i = (i + 1) & mask) {
      const auto [h, place] = top.slots[i];
      if (place == 0) return top.members.size();
      if (h == hash && top.members[place - 1].first == name) return place - 1;
      if (++probes > kMaxProbes) return kCollided;
    }
  }

  static void Place(std::vector<std::pair<std::size_t, std::size_t>>& slots, std::size_t hash, std::size_t place) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (slots[i].second != 0) i = (i + 1) & mask;
    slots[i] = {hash, place};
  }

  // Enters member `at` (just added) in the index, making or doubling the index as needed.
  static void Index(Opened& top, std::size_t hash, std::size_t at) {
    if (top.slots.empty()) {
      top.slots.assign(4 * kScanned, {0, 0});
      for (std::size_t i = 0; i < at; ++i) Place(top.slots, std::hash<std::string_view>{}(top.members[i].first), i + 1);
    } else if (2 * top.members.size() > top.slots.size()) {
      std::vector<std::pair<std::size_t, std::size_t>> wider(2 * top.slots.size(), {0, 0});
      for (const auto& [h, place] : top.slots)
        if (place != 0) Place(wider, h, place);
      top.slots = std::move(wider);
    }
    Place(top.slots, hash, at + 1);
  }

  // Where the next value goes: the root, the end of the open list, or the open object's
  // member just named. Only the innermost open value grows, so pointers to the outer ones hold.
  Value* Slot(Value&& v) {
    if (open_.empty()) {
      root = std::move(v);
      return &root;
    }
    Value& top = *open_.back().value;
    if (top.is_array()) {
      auto& items = top.get_ref<Value::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }
  bool Put(Value&& v) {
    Slot(std::move(v));
    return true;
  }
  bool Begin(Value&& v) {
    open_.push_back({Slot(std::move(v)), {}, {}});
    return true;
  }

  std::vector<Opened> open_;
  Value* slot_ = nullptr;
};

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

Result<Value> Parse(std::string_view text) {
  if (NestsTooDeep(text)) return Status::Fail("the text nests lists or objects deeper than " + std::to_string(kMaxDepth));
  OrderedBuilder builder;
  try {
    if (Value::sax_parse(text.begin(), text.end(), &builder)) return std::move(builder.root);
  } catch (const Value::exception& e) {
    builder.error = e.what();
  }
  return Status::Fail("not JSON: " + builder.error);
}

std::string Dump(const Value& value, bool pretty) {
  return value.dump(pretty ? 4 : -1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace hm::json
