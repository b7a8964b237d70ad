// Registers the types of kits/controller/HealthController.h; its own file, so that a change there rebuilds this alone.
#include "kits/controller/HealthController.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterHealthControllerTypes(ComponentRegistry& registry) {
  registry.Register<HealthController>("HealthController");
  registry.Register<AICombatController>("AICombatController");
}

}  // namespace hm
