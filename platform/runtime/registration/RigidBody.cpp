// Registers the types of physics/RigidBody.h; its own file, so that a change there rebuilds this alone.
#include "physics/RigidBody.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterRigidBodyTypes(ComponentRegistry& registry) {
  registry.Register<RigidBody>("RigidBody");
  registry.Register<Collider>("Collider");
}

}  // namespace hm
