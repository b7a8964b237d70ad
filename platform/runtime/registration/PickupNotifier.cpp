// Registers the types of kits/hud/PickupNotifier.h; its own file, so that a change there rebuilds this alone.
#include "kits/hud/PickupNotifier.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterPickupNotifierTypes(ComponentRegistry& registry) {
  registry.Register<PickupNotifier>("PickupNotifier");
}

}  // namespace hm
