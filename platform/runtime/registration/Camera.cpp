// Registers the types of media/Camera.h; its own file, so that a change there rebuilds this alone.
#include "media/Camera.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterCameraTypes(ComponentRegistry& registry) {
  registry.Register<Camera>("Camera");
}

}  // namespace hm
