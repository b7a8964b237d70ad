// Registers the types of media/Animator.h; its own file, so that a change there rebuilds this alone.
#include "media/Animator.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterAnimatorTypes(ComponentRegistry& registry) {
  registry.Register<Animator>("Animator");
}

}  // namespace hm
