// The main menu (build index 0): brings the saved settings back when the menu
// opens and gives the menu's controls their actions. Lives with the menu scene.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "MyConsumableManager.h"
#include "MyMusicSelect.h"
#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "kits/controller/DelayedEventList.h"
#include "media/Audio.h"
#include "media/Controls.h"
#include "media/TextLabel.h"

namespace hollowmere {

class MyMainMenuManager : public hm::Component {
 public:
  std::vector<hm::Ref<hm::AudioSource>> audioSFX;  // follow the sound-effects slider
  std::vector<hm::Ref<hm::AudioSource>> musicSFX;  // play the track, follow the music slider
  hm::Ref<MyMusicSelect> musicSelect;             // supplies the track list
  hm::Ref<hm::Slider> audio_Slider;
  hm::Ref<hm::Slider> music_Slider;
  hm::Ref<hm::Slider> camera_Slider;
  std::vector<hm::Ref<hm::TextLabel>> life_Counts;
  std::int32_t remaining_lifes = 0;  // read on creation
  std::vector<hm::Ref<hm::TextLabel>> coins_Counts;
  std::int32_t remaining_Coins = 0;  // read on creation
  hm::Ref<MyConsumableManager> consumableManager;
  hm::Ref<hm::DelayedEventList> eventWithDelay;  // entry 2: the first-launch actions

  void PauseGame(std::int32_t index);  // time scale = index (0 pauses, 1 resumes); below 0 refused
  void AddLifes(std::int32_t amount);
  void AddCoins(std::int32_t amount);
  void Change_Audio();
  void Change_Music();
  void Change_Sensitivity();
  void LoadGameScene(std::int32_t index);

  void CheckAuthoring(std::vector<std::string>& faults) const;
  // A wired LoadGameScene's index against the build list, the engine's: no field bounds it.
  void CheckSceneIndex(std::int64_t index, std::vector<std::string>& faults) const;

 protected:
  void OnCreate() override;
  void OnFirstFrame() override;
};

BOOST_DESCRIBE_STRUCT(MyMainMenuManager, (),
                      (audioSFX, musicSFX, musicSelect, audio_Slider, music_Slider, camera_Slider, life_Counts,
                       remaining_lifes, coins_Counts, remaining_Coins, consumableManager, eventWithDelay,
                       PauseGame, AddLifes, AddCoins, Change_Audio, Change_Music, Change_Sensitivity,
                       LoadGameScene))
HM_COMPONENT(MyMainMenuManager);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyMainMenuManager*) {
  using namespace hm::rules;
  return Declare(Set{&MyMainMenuManager::eventWithDelay}, OwnCheck{}, Set{&MyMainMenuManager::consumableManager},
                 Set{&MyMainMenuManager::audio_Slider}, Set{&MyMainMenuManager::music_Slider},
                 Set{&MyMainMenuManager::camera_Slider},
                 ArgumentCheckedBy{&MyMainMenuManager::LoadGameScene, 0, &MyMainMenuManager::CheckSceneIndex},
                 AtLeast(&MyMainMenuManager::PauseGame, 0, 0, "a time scale of {} is below 0"));
}

}  // namespace hollowmere
