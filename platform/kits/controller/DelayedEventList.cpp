#include "kits/controller/DelayedEventList.h"

#include "core/SceneObject.h"

namespace hm {

void DelayedEventList::Fire(std::int32_t index) {
  // Whatever the creation order: a caller that comes to life before the list still
  // reaches it, as the list will be alive long before its first entry is due.
  if (!IsEnabled() || !Object().IsActiveOrWaking() || index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
  StartSequence(RunEntry(static_cast<std::size_t>(index)));
}

void DelayedEventList::CheckWiredCall(std::string_view operation, const std::vector<std::int32_t>& ints,
                                      std::vector<std::string>& faults) const {
  if (operation == "Fire" && !ints.empty() && (ints[0] < 0 || static_cast<std::size_t>(ints[0]) >= entries.size()))
    faults.push_back("entry " + std::to_string(ints[0]) + " is beyond the list (" + std::to_string(entries.size()) +
                     " entries)");
}

Sequence DelayedEventList::RunEntry(std::size_t index) {
  co_await WaitSeconds{entries[index].delay};
  if (index < entries.size()) entries[index].actions.Invoke();
}

}  // namespace hm
