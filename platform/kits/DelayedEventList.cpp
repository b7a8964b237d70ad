/*
 * Starts one sequence for each accepted Fire; it waits the entry's delay, then checks the index
 * again, since the list may have shrunk meanwhile.
 */
#include "kits/DelayedEventList.h"

#include "core/SceneObject.h"

namespace hm {

void DelayedEventList::Fire(std::int32_t index) {
  if (!IsActiveAndEnabled() || index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
  StartSequence(RunEntry(static_cast<std::size_t>(index)));
}

Sequence DelayedEventList::RunEntry(std::size_t index) {
  co_await WaitSeconds{entries[index].delay};
  if (index < entries.size()) entries[index].actions.Invoke();
}

}  // namespace hm
