// Registers the types of media/Controls.h; its own file, so that a change there rebuilds this alone.
#include "media/Controls.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterControlsTypes(ComponentRegistry& registry) {
  registry.Register<Button>("Button");
  registry.Register<Slider>("Slider");
  registry.Register<Image>("Image");
}

}  // namespace hm
