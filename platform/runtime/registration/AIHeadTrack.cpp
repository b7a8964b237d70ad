// Registers the types of kits/controller/AIHeadTrack.h; its own file, so that a change there rebuilds this alone.
#include "kits/controller/AIHeadTrack.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterAIHeadTrackTypes(ComponentRegistry& registry) {
  registry.Register<AIHeadTrack>("AIHeadTrack");
}

}  // namespace hm
