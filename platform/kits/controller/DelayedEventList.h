// The controller kit's delayed event list: numbered entries, each a delay in game
// time and actions. Fired by game components; lives with its object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Event.h"
#include "core/Rules.h"

namespace hm {

struct DelayedEntry {
  float delay = 0;  // seconds of game time
  Event actions;
};

BOOST_DESCRIBE_STRUCT(DelayedEntry, (), (delay, actions))

class DelayedEventList : public Component {
 public:
  std::vector<DelayedEntry> entries;

  // Returns at once; entry `index` runs after its delay (a delay of 0: the next
  // frame). A disabled list, an inactive object or an index beyond the list fires nothing.
  void Fire(std::int32_t index);

 private:
  Sequence RunEntry(std::size_t index);
};

BOOST_DESCRIBE_STRUCT(DelayedEventList, (), (entries, Fire))
HM_COMPONENT(DelayedEventList);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const DelayedEventList*) {
  using namespace hm::rules;
  return Declare(
      IndexInto{&DelayedEventList::Fire, 0, &DelayedEventList::entries, "entry {} is beyond the list ({} entries)"});
}

}  // namespace hm
