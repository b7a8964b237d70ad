/*
 * Turns the saved index into a character by way of the manager beside the caller, each step
 * returning early or falling back when it has nothing to use.
 */
#include "SavedCharacter.h"

#include "Faults.h"
#include "MyGameMAnager.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {

hm::SceneObject* SavedCharacter(const hm::Component& who) {
  MyGameMAnager* manager = who.Object().Get<MyGameMAnager>();
  if (!manager) {
    LogFault(who, "there is no MyGameMAnager on this object to give the characters");
    return nullptr;
  }
  auto& players = manager->all_Players;
  std::int32_t index = who.GetEngine().Save().ReadInt(keys::CurrentPlayer, 0);
  // With 3 players a saved 5 or -1 becomes 0.
  if (!players.empty() && (index < 0 || static_cast<std::size_t>(index) >= players.size())) index = 0;
  hm::Ref<hm::SceneObject>* entry = At(players, index, who, "all_Players");
  return entry ? Need(*entry, who, "the chosen entry of all_Players") : nullptr;
}

}  // namespace hollowmere
