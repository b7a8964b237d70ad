// Registers the types of media/AnimationPlayer.h; its own file, so that a change there rebuilds this alone.
#include "media/AnimationPlayer.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterAnimationPlayerTypes(ComponentRegistry& registry) {
  registry.Register<AnimationPlayer>("AnimationPlayer");
}

}  // namespace hm
