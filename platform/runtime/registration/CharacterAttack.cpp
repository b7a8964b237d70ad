// Registers the types of kits/controller/CharacterAttack.h; its own file, so that a change there rebuilds this alone.
#include "kits/controller/CharacterAttack.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterCharacterAttackTypes(ComponentRegistry& registry) {
  registry.Register<CharacterAttack>("CharacterAttack");
}

}  // namespace hm
