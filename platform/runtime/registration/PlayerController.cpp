// Registers the types of kits/controller/PlayerController.h; its own file, so that a change there rebuilds this alone.
#include "kits/controller/PlayerController.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterPlayerControllerTypes(ComponentRegistry& registry) {
  registry.Register<PlayerController>("PlayerController");
}

}  // namespace hm
