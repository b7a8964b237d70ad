// Plain records (Boost.Describe structs of texts, bools, numbers, lists and other
// records) to and from JSON text, for data from outside: catalogues, server answers.
// Member names are exact and case-sensitive; members the record lacks are ignored;
// a member of the wrong type is an error naming where it is. Never throws.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <nlohmann/json.hpp>

#include "core/Status.h"

namespace hm::json {

// Members keep their order: records are written in declaration order.
using Value = nlohmann::ordered_json;

// Deepest nesting of arrays and objects a text may have.
inline constexpr int kMaxDepth = 64;

// Parses a whole text; why not when it is not JSON or nests too deep.
Result<Value> Parse(std::string_view text);
// Compact, or indented by four blanks; text that is not valid UTF-8 is replaced, never thrown.
std::string Dump(const Value& value, bool pretty);

template <class T>
struct IsList : std::false_type {};
template <class U>
struct IsList<std::vector<U>> : std::true_type {};

std::string Got(const Value& j);

// Reads `j` into `out`; else what is wrong and where (`where` names the member path,
// such as "Items[2].GameName").
template <class T>
Status Read(const Value& j, T& out, const std::string& where) {
  auto at = [&](std::string what) {
    return Status::Fail((where.empty() ? std::string("the text") : where) + ": " + what);
  };
  if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) return at("expected a text, " + Got(j));
    out = j.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) return at("expected true or false, " + Got(j));
    out = j.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (j.is_number_unsigned()) {
      const auto v = j.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return at("the number is out of range");
      out = static_cast<T>(v);
    } else if (j.is_number_integer()) {
      const auto v = j.get<std::int64_t>();
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        return at("the number is out of range");
      out = static_cast<T>(v);
    } else {
      return at("expected a whole number, " + Got(j));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number()) return at("expected a number, " + Got(j));
    const double v = j.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max()))
      return at("the number is out of range");
    out = static_cast<T>(v);
  } else if constexpr (IsList<T>::value) {
    if (!j.is_array()) return at("expected a list, " + Got(j));
    T list;
    list.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      typename T::value_type item{};
      if (Status e = Read(j[i], item, where + "[" + std::to_string(i) + "]"); !e) return e;
      list.push_back(std::move(item));
    }
    out = std::move(list);
  } else {
    static_assert(boost::describe::has_describe_members<T>::value, "a record must be described with BOOST_DESCRIBE_STRUCT");
    if (!j.is_object()) return at("expected an object, " + Got(j));
    Status error;
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto m) {
      if (!error) return;
      const auto it = j.find(m.name);
      if (it == j.end()) return;  // keeps its default
      error = Read(*it, out.*m.pointer, where.empty() ? std::string(m.name) : where + "." + m.name);
    });
    if (!error) return error;
  }
  return {};
}

template <class T>
Value Write(const T& value) {
  if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
    return Value(value);
  } else if constexpr (IsList<T>::value) {
    Value list = Value::array();
    for (const auto& item : value) list.push_back(Write(item));
    return list;
  } else {
    Value object = Value::object();
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
        [&](auto m) { object[m.name] = Write(value.*m.pointer); });
    return object;
  }
}

// The whole text as a T, or why not.
template <class T>
Result<T> FromText(std::string_view text) {
  Result<Value> j = Parse(text);
  if (!j) return j.GetStatus();
  T out{};
  if (Status read = Read(*j, out, ""); !read) return read;
  return out;
}

template <class T>
std::string ToText(const T& value, bool pretty) {
  return Dump(Write(value), pretty);
}

}  // namespace hm::json
