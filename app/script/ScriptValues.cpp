/*
 * Turns the words of a script line into JSON values, compares an expected value with a found one,
 * and prints values back as text. TokenValue tries the forms in a fixed order: quoted text,
 * keyword, bracketed JSON, number, and last a plain string. ParseStoreValue is a narrower path
 * that yields ints and floats alone. Nothing is kept between calls. ValuesMatch and Describe
 * recurse into lists and records, and the depth limit in TokenValue bounds that recursion for
 * values written in a script.
 */
#include "ScriptValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "scene/JsonLines.h"

namespace hollowmere {

using nlohmann::json;

namespace {

// Only the start is tested: "-.5" and "3abc" pass, while "-", "+1" and "inf" do not. The caller
// still has to parse the whole text.
bool LooksNumeric(std::string_view s) {
  std::size_t i = s.starts_with('-') ? 1 : 0;
  if (i < s.size() && s[i] == '.') ++i;
  return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

void DescribeInto(const json& v, std::string& out) {
  if (v.is_number_float()) {
    const double d = v.get<double>();
    const float f = static_cast<float>(d);
    // A double that survives the trip through float prints in the short float form: 0.5 does, but
    // the double 0.1 does not and goes to dump below.
    if (std::isfinite(d) && static_cast<double>(f) == d) {
      out += FormatFloat(f);
      return;
    }
  }
  if (v.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      DescribeInto(v[i], out);
    }
    out += ']';
    return;
  }
  if (v.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [k, e] : v.items()) {
      if (!first) out += ", ";
      first = false;
      // The replace handler keeps dump from throwing on text that is not valid UTF-8.
      out += json(k).dump(-1, ' ', false, json::error_handler_t::replace) + ": ";
      DescribeInto(e, out);
    }
    out += '}';
    return;
  }
  out += v.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::optional<std::int64_t> ParseWhole(std::string_view s) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character that does not fit, so the end is compared too: "12x"
  // is refused, not read as 12.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> ParseNumber(std::string_view s) {
  // from_chars would itself accept "inf" and "nan", so the form is checked first.
  if (!LooksNumeric(s)) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<json> ParseStoreValue(std::string_view text) {
  // The dot alone decides the type: "1e5" has none, takes the int path and is refused.
  if (text.find('.') != std::string_view::npos) {
    const auto d = ParseNumber(text);
    if (!d || std::abs(*d) > std::numeric_limits<float>::max()) return std::nullopt;
    // Rounded to 32 bits and widened again, so "0.1" becomes the double nearest to the float 0.1.
    return json(static_cast<double>(static_cast<float>(*d)));
  }
  if (text.starts_with('+')) return std::nullopt;
  const auto i = ParseWhole(text);
  if (!i || *i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return json(*i);
}

hm::Result<json> TokenValue(const Token& t) {
  if (t.quoted) return json(t.text);
  if (t.text == "true") return json(true);
  if (t.text == "false") return json(false);
  if (t.text == "null") return json(nullptr);
  if (t.text.starts_with('[') || t.text.starts_with('{')) {
    // Deeper values would cost a recursion per level wherever they are copied or compared.
    if (ScanBracketed(t.text, 0).depth > hm::detail::kMaxJsonDepth)
      return hm::Status::Fail("a JSON value nested more than " + std::to_string(hm::detail::kMaxJsonDepth) +
                              " levels deep");
    json v = json::parse(t.text, nullptr, false);
    if (v.is_discarded()) return hm::Status::Fail("'" + t.text + "' is not a JSON value");
    return v;
  }
  if (LooksNumeric(t.text)) {
    // Whole numbers go first, so 5 stays an integer and 5.0 a double, which decides how
    // ValuesMatch compares them. A whole number beyond 64 bits falls through to a double.
    if (auto i = ParseWhole(t.text)) return json(*i);
    if (auto d = ParseNumber(t.text)) return json(*d);
    return hm::Status::Fail("'" + t.text + "' is not a number");
  }
  return json(t.text);
}

bool ValuesMatch(const json& expected, const json& found) {
  if (expected.is_number() && found.is_number()) {
    // Exact, because the tolerance below would let 1000000 match 1000001.
    if (expected.is_number_integer() && found.is_number_integer()) return expected == found;
    const double a = expected.get<double>(), b = found.get<double>();
    // Also matches equal infinities, whose difference is not a number.
    if (a == b) return true;
    // Floats pass through 32 bits in the engine: compare at about their precision.
    return std::abs(a - b) <= 1e-6 * std::max({1.0, std::abs(a), std::abs(b)});
  }
  if (expected.is_array() && found.is_array()) {
    if (expected.size() != found.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (!ValuesMatch(expected[i], found[i])) return false;
    return true;
  }
  if (expected.is_object() && found.is_object()) {
    // With equal sizes, finding each expected key proves that the key sets are the same.
    if (expected.size() != found.size()) return false;
    for (const auto& [k, v] : expected.items()) {
      auto it = found.find(k);
      if (it == found.end() || !ValuesMatch(v, *it)) return false;
    }
    return true;
  }
  return expected == found;
}

std::string Describe(const json& value) {
  std::string out;
  DescribeInto(value, out);
  return out;
}

}  // namespace hollowmere
