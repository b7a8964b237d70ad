// A plain struct described beside its class: a JSON object of its fields.
#pragma once

#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <string>
#include <type_traits>

#include "scene/Codec.h"

namespace hm::detail {

// Takes the field type out of a pointer to member, so that `int C::*` gives int; the record codec
// uses it to pick the codec of each field.
template <class P>
struct MemberOf;
template <class M, class C>
struct MemberOf<M C::*> {
  using type = M;
};

// A class derived from Component never matches, even when its members are described, so this codec
// does not take it for a plain record.
template <class X>
concept DescribedRecord =
    std::is_class_v<X> && !std::is_base_of_v<Component, X> && boost::describe::has_describe_members<X>::value;

// Private, protected and inherited members count as fields too, so describing one makes it part of
// the JSON form.
template <class X>
using RecordMembers =
    boost::describe::describe_members<X, boost::describe::mod_any_access | boost::describe::mod_inherited>;

// A plain struct described beside its class: a JSON object of its fields; fields
// left out keep their value.
template <DescribedRecord X>
struct Codec<X> {
  static constexpr ValueTag kTag = ValueTag::Record;
  static const std::string& Kind() {
    static const std::string kind = ShortTypeName(typeid(X));
    return kind;
  }
  static std::string FieldNames() {
    std::string names;
    boost::mp11::mp_for_each<RecordMembers<X>>([&](auto d) {
      if (!names.empty()) names += ", ";
      names += d.name;
    });
    return names;
  }
  static void Check(const Json& j, const ValueContext& ctx, const FaultSink& sink) {
    if (!j.is_object()) {
      sink.Add("expected " + Kind() + " (an object of its fields), " + Got(j));
      return;
    }
    for (const auto& item : j.items()) {
      // Not a structured binding: clang before 16 cannot capture those in a lambda.
      const std::string& key = item.key();
      const Json& value = item.value();
      bool known = false;
      // mp_for_each cannot be left early, so `known` turns the remaining calls into no-ops once
      // the key is matched.
      boost::mp11::mp_for_each<RecordMembers<X>>([&](auto d) {
        if (known || key != d.name) return;
        known = true;
        // The descriptor's pointer is a constant, and MemberOf matches only the unqualified
        // pointer type, hence remove_cv_t.
        Codec<typename MemberOf<std::remove_cv_t<decltype(d.pointer)>>::type>::Check(value, ctx, sink.Member(key));
      });
      if (!known) sink.Member(key).Add("unknown field of " + Kind() + " (it has: " + FieldNames() + ")");
    }
  }
  // Fields are read straight into `out` in the order of the description, not of the JSON. After
  // the first failure the rest are skipped, but the fields read before it keep their new values.
  static Status Read(X& out, const Json& j, const ValueContext& ctx) {
    Status status;
    boost::mp11::mp_for_each<RecordMembers<X>>([&](auto d) {
      if (!status || !j.contains(d.name)) return;
      status = Codec<typename MemberOf<std::remove_cv_t<decltype(d.pointer)>>::type>::Read(out.*d.pointer,
                                                                                           j.at(d.name), ctx)
                   .Within(d.name);
    });
    return status;
  }
  // Writes each described field, including those still at their default, so the output does not
  // depend on what the input left out.
  static Json Write(const X& value) {
    Json o = Json::object();
    boost::mp11::mp_for_each<RecordMembers<X>>([&](auto d) {
      o[d.name] = Codec<typename MemberOf<std::remove_cv_t<decltype(d.pointer)>>::type>::Write(value.*d.pointer);
    });
    return o;
  }
};

}  // namespace hm::detail
