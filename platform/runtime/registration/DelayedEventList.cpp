// Registers the types of kits/controller/DelayedEventList.h; its own file, so that a change there rebuilds this alone.
#include "kits/controller/DelayedEventList.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterDelayedEventListTypes(ComponentRegistry& registry) {
  registry.Register<DelayedEventList>("DelayedEventList");
}

}  // namespace hm
