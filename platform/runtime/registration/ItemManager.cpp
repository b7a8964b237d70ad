// Registers the types of kits/controller/ItemManager.h; its own file, so that a change there rebuilds this alone.
#include "kits/controller/ItemManager.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterItemManagerTypes(ComponentRegistry& registry) {
  registry.Register<ItemManager>("ItemManager");
}

}  // namespace hm
