// Registers the types of kits/controller/InputButtons.h; its own file, so that a change there rebuilds this alone.
#include "kits/controller/InputButtons.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterInputButtonsTypes(ComponentRegistry& registry) {
  registry.Register<InputButtons>("InputButtons");
}

}  // namespace hm
