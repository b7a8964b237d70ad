// An enum described with BOOST_DESCRIBE_ENUM: written as the name of one of its
// enumerators ("Impulse"), never as a number, so that a scene file reads as it means.
#pragma once

#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <string>
#include <type_traits>

#include "scene/Codec.h"

namespace hm::detail {

template <class E>
concept DescribedEnum = std::is_enum_v<E> && boost::describe::has_describe_enumerators<E>::value;

template <DescribedEnum E>
struct Codec<E> {
  static constexpr ValueTag kTag = ValueTag::Enum;
  static const std::string& Kind() {
    static const std::string kind = ShortTypeName(typeid(E));
    return kind;
  }
  static std::string Names() {
    std::string names;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto d) {
      names += (names.empty() ? "\"" : ", \"") + std::string(d.name) + "\"";
    });
    return names;
  }
  // The enumerator named `name`, if any.
  [[nodiscard]] static bool Find(std::string_view name, E& out) {
    bool found = false;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto d) {
      if (!found && name == d.name) {
        out = d.value;
        found = true;
      }
    });
    return found;
  }
  static void Check(const Json& j, const ValueContext&, const FaultSink& sink) {
    E value{};
    if (!j.is_string()) sink.Add("expected " + Kind() + " (one of " + Names() + "), " + Got(j));
    else if (!Find(j.get_ref<const std::string&>(), value))
      sink.Add("\"" + j.get_ref<const std::string&>() + "\" is not a " + Kind() + " (one of " + Names() + ")");
  }
  static Status Read(E& out, const Json& j, const ValueContext&) {
    if (!j.is_string() || !Find(j.get_ref<const std::string&>(), out)) return Status::Fail("not a " + Kind());
    return {};
  }
  // An enumerator's name; a value that is none (a cast in code) as its number.
  static Json Write(const E& value) {
    Json out = static_cast<std::underlying_type_t<E>>(value);
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto d) {
      if (out.is_number() && value == d.value) out = d.name;
    });
    return out;
  }
};

}  // namespace hm::detail
