// The controller kit's item manager: the items a character carries, by name, and the
// one in its hands, which decides what an attack does (the character's CharacterAttack).
// Lives with the character's object.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"

namespace hm {

class ItemManager : public Component {
 public:
  std::vector<std::string> items;  // carried, in the order they were picked up
  std::string equipped;            // in its hands; empty: none picked (an attack takes the sword)

  void AddItem(const std::string& name) { items.push_back(name); }
  // Takes a carried item in hand; one it does not carry is refused with a trace line.
  [[nodiscard]] bool Equip(const std::string& name);
  // The next carried item after the one in hand, in carrying order, round to the first.
  void EquipNext();
  // items "A", "B": what it carries, oldest first, then "in hand "A"" when one is;
  // nothing when it carries nothing.
  std::string Describe() const override;
  bool HasItem(const std::string& name) const { return std::find(items.begin(), items.end(), name) != items.end(); }
};

BOOST_DESCRIBE_STRUCT(ItemManager, (), (items, equipped, AddItem, Equip, EquipNext))
HM_COMPONENT(ItemManager);

}  // namespace hm
