// The remote switches on the older remote configuration interface: fetches them on
// its first frame, stores both review switches, shows the leaderboard's object and
// hands the catalogue text once to the second catalogue component. Lives with its
// scene; its more-games switch and text live for the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/SceneObject.h"
#include "kits/remote/RemoteConfig.h"

namespace hm {
class ComponentType;
}  // namespace hm

namespace hollowmere {

class MyMoreGamesHolder : public hm::Component {
 public:
  struct userAttributes {
    std::int32_t score = 0;
  };
  struct appAttributes {};

  bool isPassedReview = false;   // last "isPassedReview" from the server
  bool isPassedReview2 = false;  // last "isPassedReview2" from the server
  // Class-level: last "IsShowMoreGames" and "JsonText" from the server.
  static bool& isShowMoreGames(hm::Engine& engine);
  // Adds the class-level values above to the registered type, which scripts read as fields.
  static void AddClassValues(hm::ComponentType& type);
  static std::string& JsonText(hm::Engine& engine);
  hm::Ref<hm::SceneObject> leaderBoard;  // only ever shown

  // Requests another fetch (score 0) and attaches the handler once more.
  void FetchConfigs();
  void RestartMoreGames() {}

  // "remote switches: more games on" (or "off"), with ", catalogue handed on" once it has.
  std::string Describe() const override;

 protected:
  void OnFirstFrame() override;
  void OnDestroy() override;

 private:
  hm::Sequence StartUp();
  hm::Sequence InitializeRemoteConfigAsync();
  void RemoteConfigLoaded(const hm::ConfigResponse& response);
  void UpdateUIStatue();

  bool called = false;  // the catalogue text has been handed on
  bool initFailed_ = false;
  std::vector<hm::RemoteConfig::HandlerId> handlers_;  // every attachment, detached when destroyed
};

BOOST_DESCRIBE_STRUCT(MyMoreGamesHolder::userAttributes, (), (score))
BOOST_DESCRIBE_STRUCT(MyMoreGamesHolder::appAttributes, (), ())
BOOST_DESCRIBE_STRUCT(MyMoreGamesHolder, (), (isPassedReview, isPassedReview2, leaderBoard, FetchConfigs, RestartMoreGames))
HM_COMPONENT(MyMoreGamesHolder);

}  // namespace hollowmere
