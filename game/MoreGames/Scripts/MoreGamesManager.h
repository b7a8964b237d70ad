// The more-games panel on the current remote configuration interface: fetches the
// switches when created, stores the review switch, writes the advert interval into
// the interstitial pacer, and loads the catalogue into the panel. Lives with its scene.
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
#include "kits/remote/RemoteConfig.h"

namespace hollowmere {

namespace icons {
class IconWork;
}

class MoreGamesManager : public hm::Component {
 public:
  // Attribute records sent with each fetch.
  struct userAttributes {
    std::int32_t score = 0;
  };
  struct appAttributes {};

  // Last values the server sent ("isPassedReview", "IsShowMoreGames", "JsonText",
  // "AdsIntervalTime"); the scene's values until the first server answer.
  bool isPassedReview = false;
  bool isShowGames = false;
  std::string jsonText;
  std::int32_t asdIntervalTime = 10;  // seconds

  std::vector<GameData> gamedatas;           // the latest load's catalogue
  hm::Ref<hm::SceneObject> GameEntryTemplate;  // copied once per entry; carries a GameEntryItem
  hm::Ref<hm::SceneObject> allMoreGames;     // the panel, set at the last entry
  hm::Ref<hm::Transform> GameEntryParent;    // receives the entries

  // Begins a catalogue load of `text`; the switch is left alone.
  void LoadFormJson(std::string text);

  // "catalogue of N games, more games on" (or "off"): the games read and the more-games switch.
  std::string Describe() const override;
  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  hm::Sequence StartUp();
  hm::Sequence InitializeRemoteConfigAsync();
  void RemoteConfigLoaded(const hm::ConfigResponse& response);
  void UpdateUIStatue();

  hm::Sequence Loadjson(std::string text);
  void initGameUI(std::int32_t index, icons::IconWork& icon);

  const std::string ImageName = ".jpg";
  bool initFailed_ = false;
  bool attached_ = false;
  hm::RemoteConfig::HandlerId handler_ = 0;
};

BOOST_DESCRIBE_STRUCT(MoreGamesManager::userAttributes, (), (score))
BOOST_DESCRIBE_STRUCT(MoreGamesManager::appAttributes, (), ())
BOOST_DESCRIBE_STRUCT(MoreGamesManager, (),
                      (isPassedReview, isShowGames, jsonText, asdIntervalTime, gamedatas, GameEntryTemplate,
                       allMoreGames, GameEntryParent, LoadFormJson))
HM_COMPONENT(MoreGamesManager);

}  // namespace hollowmere
