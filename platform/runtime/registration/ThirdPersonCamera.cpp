// Registers the types of kits/controller/ThirdPersonCamera.h; its own file, so that a change there rebuilds this alone.
#include "kits/controller/ThirdPersonCamera.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterThirdPersonCameraTypes(ComponentRegistry& registry) {
  registry.Register<ThirdPersonCamera>("ThirdPersonCamera");
  registry.Register<CameraStateList>("CameraStateList");
  registry.Register<TouchCameraControl>("TouchCameraControl");
}

}  // namespace hm
