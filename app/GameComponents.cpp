#include "GameComponents.h"

#include "MyCharactersMAnager.h"
#include "MyConsumableManager.h"
#include "MyMainMenuManager.h"
#include "MyMusicSelect.h"

namespace hollowmere {

void RegisterGameComponents(hm::ComponentRegistry& registry) {
  registry.Register<MyConsumableManager>("MyConsumableManager");
  registry.Register<MyMusicSelect>("MyMusicSelect");
  registry.Register<MyMainMenuManager>("MyMainMenuManager");
  registry.Register<MyCharactersMAnager>("MyCharactersMAnager");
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
