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

  // The text's "Items", or what is wrong and where when the text is not JSON, has no
  // "Items" list, or a member of the wrong type.
  template <class T>
  static hm::Result<std::vector<T>> FromJson(std::string_view text) {
    hm::Result<hm::json::Value> j = hm::json::Parse(text);
    Wrapper<T> wrapper;
    hm::Status read = j.GetStatus();
    if (j && (!j->is_object() || !j->contains("Items"))) read = hm::Status::Fail("the text has no \"Items\" list");
    if (read) read = hm::json::Read(*j, wrapper, "");
    if (!read) return read;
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
