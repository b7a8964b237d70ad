// Registers the types of kits/controller/InputButton.h; its own file, so that a change there rebuilds this alone.
#include "kits/controller/InputButton.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterInputButtonTypes(ComponentRegistry& registry) {
  registry.Register<InputButton>("InputButton");
}

}  // namespace hm
