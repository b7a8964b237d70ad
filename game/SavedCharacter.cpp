#include "SavedCharacter.h"

#include <string>

#include "Faults.h"
#include "MyGameMAnager.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {

hm::SceneObject* SavedCharacter(const hm::Component& who, bool& reported) {
  MyGameMAnager* manager = who.Object().Get<MyGameMAnager>();
  if (!manager) {
    LogFault(who, "there is no MyGameMAnager on this object to give the characters");
    return nullptr;
  }
  auto& players = manager->all_Players;
  std::int32_t index = who.GetEngine().Save().ReadInt(keys::CurrentPlayer, 0);
  if (!players.empty() && (index < 0 || static_cast<std::size_t>(index) >= players.size())) {
    if (!reported)
      LogFault(who, "the saved CurrentPlayer " + std::to_string(index) + " is not an index of all_Players (" +
                        std::to_string(players.size()) + "): character 0 is used");
    reported = true;
    index = 0;
  }
  hm::Ref<hm::SceneObject>* entry = At(players, index, who, "all_Players");
  return entry ? Need(*entry, who, "the chosen entry of all_Players") : nullptr;
}

}  // namespace hollowmere
