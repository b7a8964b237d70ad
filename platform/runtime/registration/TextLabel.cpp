// Registers the types of media/TextLabel.h; its own file, so that a change there rebuilds this alone.
#include "media/TextLabel.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterTextLabelTypes(ComponentRegistry& registry) {
  registry.Register<TextLabel>("TextLabel");
}

}  // namespace hm
