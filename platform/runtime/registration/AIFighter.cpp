// Registers the types of kits/controller/AIFighter.h; its own file, so that a change there rebuilds this alone.
#include "kits/controller/AIFighter.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterAIFighterTypes(ComponentRegistry& registry) {
  registry.Register<AIFighter>("AIFighter");
}

}  // namespace hm
