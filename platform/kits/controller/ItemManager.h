// The controller kit's item manager: the items a character carries, by name.
// Lives with the character's object.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Text.h"

namespace hm {

class ItemManager : public Component {
 public:
  std::vector<std::string> items;  // carried, in the order they were picked up

  void AddItem(const std::string& name) { items.push_back(name); }
  // items "A", "B": what it carries, oldest first; nothing when it carries nothing.
  std::string Describe() const override {
    std::string d;
    for (const auto& item : items) d += (d.empty() ? "items " : ", ") + QuoteText(item);
    return d;
  }
  bool HasItem(const std::string& name) const { return std::find(items.begin(), items.end(), name) != items.end(); }
};

BOOST_DESCRIBE_STRUCT(ItemManager, (), (items, AddItem))
HM_COMPONENT(ItemManager);

}  // namespace hm
