/*
 * Fills component registries with the game's types under the names they are looked up by, and
 * keeps the one shared registry that holds platform and game types together.
 */
#include "GameComponents.h"

#include "00_Hollowmere/MyScripts/MyAddForce.h"
#include "00_Hollowmere/MyScripts/MyTimerManager.h"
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
  registry.Register<MyTimerManager>("MyTimerManager");
  registry.Register<MyAddForce>("MyAddForce");
}

hm::ComponentRegistry& AllComponents() {
  // Built on the first call and never deleted, so references to it stay valid even while other
  // statics are destroyed at exit.
  static hm::ComponentRegistry* registry = [] {
    auto* r = new hm::ComponentRegistry;
    hm::RegisterPlatformComponents(*r);
    RegisterGameComponents(*r);
    return r;
  }();
  return *registry;
}

}  // namespace hollowmere
