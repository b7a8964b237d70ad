// Registers the types of physics/TriggerVolume.h; its own file, so that a change there rebuilds this alone.
#include "physics/TriggerVolume.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterTriggerVolumeTypes(ComponentRegistry& registry) {
  registry.Register<TriggerVolume>("TriggerVolume");
}

}  // namespace hm
