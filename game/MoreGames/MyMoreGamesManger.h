// The second catalogue component: loads the catalogue text the remote switch holder
// hands it, into its own panel. Lives with its scene; its switch lives for the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "MoreGames/Scripts/GameData.h"
#include "core/Component.h"
#include "core/Ref.h"
#include "core/SceneObject.h"
#include "core/Transform.h"

namespace hm {
class ComponentType;
}  // namespace hm

namespace hollowmere {

namespace icons {
class IconWork;
}

class MyMoreGamesManger : public hm::Component {
 public:
  // Class-level: shared by every instance, false at start, set by LoadFormJson.
  static bool& isShowMoreGames(hm::Engine& engine);
  // Adds the class-level values above to the registered type, which scripts read as fields.
  static void AddClassValues(hm::ComponentType& type);

  std::vector<GameData> gamedatas;
  hm::Ref<hm::SceneObject> GameEntryTemplate;
  hm::Ref<hm::SceneObject> allMoreGames;
  hm::Ref<hm::Transform> GameEntryParent;

  // Turns the class-level switch on, then begins loading `text`.
  void LoadFormJson(std::string text);
  void MyUpdateUIStatue() {}
  void RestartMoreGames() {}

  // "catalogue of N games, panel switch on" (or "off"): the games read and the class-level switch.
  std::string Describe() const override;
  void CheckAuthoring(std::vector<std::string>& faults) const;

 private:
  hm::Sequence Loadjson(std::string text);
  void initGameUI(std::int32_t index, icons::IconWork& icon);

  const std::string ImageName = ".jpg";
};

BOOST_DESCRIBE_STRUCT(MyMoreGamesManger, (),
                      (gamedatas, GameEntryTemplate, allMoreGames, GameEntryParent, LoadFormJson, MyUpdateUIStatue,
                       RestartMoreGames))
HM_COMPONENT(MyMoreGamesManger);

}  // namespace hollowmere
