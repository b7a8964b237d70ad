/*
 * Equip changes the item in hand only to a carried name, and EquipNext chooses by position, then
 * goes through Equip for the change and its trace line.
 */
#include "kits/controller/ItemManager.h"

#include "core/SceneObject.h"
#include "core/Text.h"
#include "kits/KitTrace.h"

namespace hm {

bool ItemManager::Equip(const std::string& name) {
  const SceneObject& o = Object();
  const std::string who = o.id.empty() ? o.name : o.id;
  if (!HasItem(name)) {
    TraceKit(GetEngine(), "controller", who + " cannot take " + QuoteText(name) + " in hand: it does not carry it");
    return false;
  }
  equipped = name;
  TraceKit(GetEngine(), "controller", who + " takes " + QuoteText(name) + " in hand");
  return true;
}

void ItemManager::EquipNext() {
  if (items.empty()) return;
  auto at = std::find(items.begin(), items.end(), equipped);
  // Carrying A, B, C: B in hand gives C, and C wraps to A. An empty hand or an item not carried
  // also gives A.
  const std::string next = at == items.end() || at + 1 == items.end() ? items.front() : *(at + 1);
  static_cast<void>(Equip(next));  // carried, so taken
}

std::string ItemManager::Describe() const {
  std::string d;
  for (const auto& item : items) d += (d.empty() ? "items " : ", ") + QuoteText(item);
  if (!equipped.empty()) d += (d.empty() ? "" : ", ") + std::string("in hand ") + QuoteText(equipped);
  return d;
}

}  // namespace hm
