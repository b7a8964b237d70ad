// The menu's character picker and shop: browse with wrap-around, buy with coins
// through the ledger, select for the level. Lives with the menu scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "MyConsumableManager.h"
#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "core/SceneObject.h"
#include "core/Assets.h"
#include "media/Audio.h"
#include "media/TextLabel.h"

namespace hollowmere {

class MyCharactersMAnager : public hm::Component {
 public:
  std::vector<hm::Ref<hm::SceneObject>> characters;  // one model per character index
  std::int32_t currentCharacter = 0;                 // the character on show
  hm::Ref<hm::TextLabel> price_Tmp;
  hm::Ref<hm::SceneObject> Select_Button;
  hm::Ref<hm::SceneObject> buy_Button;
  std::vector<std::int32_t> character_price;  // coins, per character index
  std::vector<std::int32_t> charracterOwned;  // non-zero: owned
  std::int32_t coins = 0;                     // as last read from the save store
  hm::Ref<hm::AudioSource> sfx;
  hm::AudioClip error;
  hm::AudioClip purchased;
  hm::Ref<MyConsumableManager> consumableManager;

  void NextCharacter();
  void PrevCharacter();
  void BuyCharacter();
  void SelectButton();
  void UpdateCoins(std::int32_t amount);

  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnCreate() override;
  void OnFirstFrame() override;

 private:
  void ShowCurrentCharacter(std::int32_t index);
  void CheckCharacterAvailability(std::int32_t index);
};

BOOST_DESCRIBE_STRUCT(MyCharactersMAnager, (),
                      (characters, currentCharacter, price_Tmp, Select_Button, buy_Button, character_price,
                       charracterOwned, coins, sfx, error, purchased, consumableManager, NextCharacter,
                       PrevCharacter, BuyCharacter, SelectButton, UpdateCoins))
HM_COMPONENT(MyCharactersMAnager);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyCharactersMAnager*) {
  using namespace hm::rules;
  return Declare(OwnCheck{}, Set{&MyCharactersMAnager::Select_Button}, Set{&MyCharactersMAnager::buy_Button},
                 Set{&MyCharactersMAnager::price_Tmp}, Set{&MyCharactersMAnager::sfx},
                 Set{&MyCharactersMAnager::consumableManager});
}

}  // namespace hollowmere
