// A trigger volume: the player entering it runs its wiring. Lives with its object.
#pragma once

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Event.h"

namespace hm {

class TriggerVolume : public Component {
 public:
  Event onEnter;

  [[nodiscard]] bool Enter();  // false (nothing runs) when the volume is not active
};

BOOST_DESCRIBE_STRUCT(TriggerVolume, (), (onEnter, Enter))
HM_COMPONENT(TriggerVolume);

}  // namespace hm
