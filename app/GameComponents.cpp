#include "GameComponents.h"

#include "MyConsumableManager.h"

namespace hollowmere {

void RegisterGameComponents(hm::ComponentRegistry& registry) {
  registry.Register<MyConsumableManager>("MyConsumableManager");
}

hm::ComponentRegistry& AllComponents() {
  static hm::ComponentRegistry* registry = [] {
    auto* r = new hm::ComponentRegistry;
    hm::RegisterPlatformComponents(*r);
    RegisterGameComponents(*r);
    return r;
  }();
  return *registry;
}

}  // namespace hollowmere
