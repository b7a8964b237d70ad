// Reads and writes the catalogue text: one object whose "Items" member lists the
// records. Used by the catalogue components; stateless.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "json/JsonRecords.h"

namespace hollowmere {

class JsonHelper {
 public:
  template <class T>
  struct Wrapper {
    std::vector<T> Items;
    BOOST_DESCRIBE_CLASS(Wrapper, (), (Items), (), ())
  };

  // The text's "Items", or none (with `error` saying what and where) when the text
  // is not JSON, has no "Items" list, or a member of the wrong type.
  template <class T>
  static std::optional<std::vector<T>> FromJson(std::string_view text, std::string* error = nullptr) {
    std::string why;
    std::optional<hm::json::Value> j = hm::json::Parse(text, why);
    if (j && (!j->is_object() || !j->contains("Items"))) why = "the text has no \"Items\" list";
    Wrapper<T> wrapper;
    if (why.empty()) why = hm::json::Read(*j, wrapper, "");
    if (!why.empty()) {
      if (error) *error = why;
      return std::nullopt;
    }
    return std::move(wrapper.Items);
  }

  template <class T>
  static std::string ToJson(const std::vector<T>& array) {
    return ToJson(array, false);
  }
  template <class T>
  static std::string ToJson(const std::vector<T>& array, bool prettyPrint) {
    Wrapper<T> wrapper;
    wrapper.Items = array;
    return hm::json::ToText(wrapper, prettyPrint);
  }
};

}  // namespace hollowmere
