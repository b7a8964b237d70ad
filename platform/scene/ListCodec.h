// A list of values of one kind: a JSON array.
#pragma once

#include <utility>
#include <vector>

#include "scene/Codec.h"

namespace hm::detail {

template <class X>
struct Codec<std::vector<X>> {
  static constexpr ValueTag kTag = ValueTag::List;
  static std::string Kind() { return "list of " + Codec<X>::Kind(); }
  static void Check(const Json& j, const ValueContext& ctx, const FaultSink& sink) {
    if (!j.is_array()) {
      sink.Add("expected a " + Kind() + ", " + Got(j));
      return;
    }
    // A bad entry does not end the loop, so one pass reports the faults of the whole list.
    for (std::size_t i = 0; i < j.size(); ++i) Codec<X>::Check(j[i], ctx, sink.Entry(i));
  }
  static Status Read(std::vector<X>& out, const Json& j, const ValueContext& ctx) {
    // Filled aside and moved into `out` only at the end, so a failing entry leaves the caller's
    // list as it was.
    std::vector<X> list;
    list.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      // Value-initialised because a codec may leave parts of it unset, as the record codec does
      // for fields that are left out.
      X value{};
      if (Status s = Codec<X>::Read(value, j[i], ctx); !s) return s.Within("entry " + std::to_string(i));
      list.push_back(std::move(value));
    }
    out = std::move(list);
    return {};
  }
  static Json Write(const std::vector<X>& list) {
    Json a = Json::array();
    for (const auto& e : list) a.push_back(Codec<X>::Write(e));
    return a;
  }
};

}  // namespace hm::detail
