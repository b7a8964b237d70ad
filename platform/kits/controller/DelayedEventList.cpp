#include "kits/controller/DelayedEventList.h"

#include "core/SceneObject.h"

namespace hm {

void DelayedEventList::Fire(std::int32_t index) {
  // Whatever the creation order: a caller that comes to life before the list still
  // reaches it, as the list will be alive long before its first entry is due.
  if (!IsEnabled() || !Object().IsActiveOrWaking() || index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
  StartSequence(RunEntry(static_cast<std::size_t>(index)));
}


Sequence DelayedEventList::RunEntry(std::size_t index) {
  co_await WaitSeconds{entries[index].delay};
  if (index < entries.size()) entries[index].actions.Invoke();
}

}  // namespace hm
