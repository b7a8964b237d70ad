// The level's central component: activates the character chosen in the shop and is
// the one place the level goes through to act on it (kill, revive, move, first or
// third person, held items, jump), restarts the level or returns to the menu, and
// keeps the boss bar. Lives with the level scene.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "core/SceneObject.h"
#include "core/Transform.h"
#include "kits/controller/AIHeadTrack.h"
#include "kits/controller/DelayedEventList.h"
#include "kits/controller/HealthController.h"
#include "kits/controller/ItemManager.h"
#include "kits/controller/PlayerController.h"
#include "media/Animator.h"
#include "media/Controls.h"

namespace hollowmere {

class MyGameMAnager : public hm::Component {
 public:
  std::vector<hm::Ref<hm::SceneObject>> all_Players;  // in the shop's order; kept inactive by the scene
  std::int32_t currentPlayerIndex = 0;                // the chosen character, set on creation
  hm::Ref<hm::DelayedEventList> eventWithDelay;       // entries 0 (kill) and 1 (revive)
  std::vector<hm::Ref<hm::SceneObject>> buttonsToHide;
  hm::Ref<hm::PlayerController> thirdPersonController;  // the chosen character's, found on creation
  std::vector<hm::Ref<hm::AIHeadTrack>> ai_Headtrack;   // pointed at the chosen character on the first frame
  hm::Ref<hm::AICombatController> tavrinPart3_Controller;  // the boss
  hm::Ref<hm::Slider> tavrinPart3_Slider;                   // the boss bar: damage dealt, 0 to 700
  hm::Ref<hm::Animator> playerAnimator;                     // the chosen character's, found on creation

  void ShowItem(std::int32_t index);
  void HideItem(std::int32_t index);
  void TriggerKillPlayer();
  void ShowButtons(bool value);
  void ShowHidePlateReference(bool value);
  void ShowHideChaireReference(bool value);
  void SetFirstPersonCamera(bool value);
  // An empty checkpoint does nothing at all.
  void RevivePlayer(hm::Transform* checkpoint);
  void Scene_Restart();
  void Scene_MainMenu();
  void MovePlayerToPostion(hm::Transform* newTransform);
  hm::ItemManager* ReturnItemManager();
  void EnableThrowManager(bool active);
  void RestetTavrinPart3Health();
  void UpdateTavrin3Health();
  void PlayerJumpAnimator();

  // The chosen character's object, or nullptr (a fault logged) when there is none.
  hm::SceneObject* ChosenPlayer();

  void CheckAuthoring(std::vector<std::string>& faults) const;
  // A wired ShowItem's or HideItem's index against each character's items: lists of other
  // objects, which no field of this one bounds.
  void CheckItemIndex(std::int64_t index, std::vector<std::string>& faults) const;

 protected:
  void OnCreate() override;
  void OnFirstFrame() override;

 private:
  // A component of the chosen character, or nullptr with a logged fault.
  template <class T>
  T* OnChosen(std::string_view what);
  void FireOwnEntry(std::int32_t entry);
  void FireLevelEntry(std::int32_t entry);
};

BOOST_DESCRIBE_STRUCT(MyGameMAnager, (),
                      (all_Players, currentPlayerIndex, eventWithDelay, buttonsToHide, thirdPersonController,
                       ai_Headtrack, tavrinPart3_Controller, tavrinPart3_Slider, playerAnimator, ShowItem, HideItem,
                       TriggerKillPlayer, ShowButtons, ShowHidePlateReference, ShowHideChaireReference,
                       SetFirstPersonCamera, RevivePlayer, Scene_Restart, Scene_MainMenu, MovePlayerToPostion,
                       EnableThrowManager, RestetTavrinPart3Health, UpdateTavrin3Health, PlayerJumpAnimator))
HM_COMPONENT(MyGameMAnager);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyGameMAnager*) {
  using namespace hm::rules;
  return Declare(NotEmpty{&MyGameMAnager::all_Players, "no character can play"}, OwnCheck{},
                 ArgumentCheckedBy{&MyGameMAnager::ShowItem, 0, &MyGameMAnager::CheckItemIndex},
                 ArgumentCheckedBy{&MyGameMAnager::HideItem, 0, &MyGameMAnager::CheckItemIndex});
}

}  // namespace hollowmere
