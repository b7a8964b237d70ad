// The level's settings and progress: shows lives and coins, restores and saves the
// volumes, music and camera sensitivity, pays each new checkpoint once, keeps the
// revive point and answers the revive control, pauses and resumes. Lives with the
// level scene.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "MyConsumableManager.h"
#include "MyGameMAnager.h"
#include "MyMusicSelect.h"
#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "core/SceneObject.h"
#include "core/Transform.h"
#include "kits/controller/ThirdPersonCamera.h"
#include "core/Assets.h"
#include "media/Audio.h"
#include "media/Controls.h"
#include "media/TextLabel.h"

namespace hollowmere {

class MyGameSettings : public hm::Component {
 public:
  std::vector<hm::Ref<hm::AudioSource>> audioSFX;  // follow the sound-effects slider; entry 0 plays the error sound
  std::vector<hm::Ref<hm::AudioSource>> musicSFX;  // follow the music slider, play the chosen track
  hm::Ref<hm::Slider> audio_Slider;
  hm::Ref<hm::Slider> music_Slider;
  hm::Ref<hm::Slider> camera_Slider;             // the sensitivity as the player sees it
  hm::Ref<hm::TouchCameraControl> moveCamera;    // gets half the slider's value
  std::vector<hm::Ref<hm::TextLabel>> life_Counts;
  std::int32_t remaining_lifes = 0;  // as last read
  std::vector<hm::Ref<hm::TextLabel>> coins_Counts;
  std::int32_t remaining_Coins = 0;  // read on creation
  hm::Ref<MyGameMAnager> gameManager;
  hm::Ref<hm::Transform> lastCheckPoint;  // the revive point; empty until set
  std::int32_t currentCheckPoint = 0;     // highest checkpoint paid since the level was loaded
  hm::Sprite CheckBoxIcon;
  hm::Ref<MyMusicSelect> musicSelect;  // its musics supply the track
  hm::Ref<hm::TextLabel> cups_Counts;
  hm::Ref<hm::SceneObject> shopPanel;  // opened for a revive without lives
  hm::AudioClip errorClip;
  hm::Ref<MyConsumableManager> consumableManager;

  void PauseGame(std::int32_t index);  // time scale = index (0 pauses, 1 resumes); below 0 refused
  void AddLifes(std::int32_t amount);
  void AddCoins(std::int32_t amount);
  void SetLastCheckPoint(hm::Transform* checkPoint);
  void RevivePlayer();
  void AddCoinOnCheckPoint(std::int32_t id);
  void Change_Audio();
  void Change_Music();
  void Change_Sensitivity();

  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnCreate() override;
  void OnFirstFrame() override;
};

BOOST_DESCRIBE_STRUCT(MyGameSettings, (),
                      (audioSFX, musicSFX, audio_Slider, music_Slider, camera_Slider, moveCamera, life_Counts,
                       remaining_lifes, coins_Counts, remaining_Coins, gameManager, lastCheckPoint,
                       currentCheckPoint, CheckBoxIcon, musicSelect, cups_Counts, shopPanel, errorClip,
                       consumableManager, PauseGame, AddLifes, AddCoins, SetLastCheckPoint, RevivePlayer,
                       AddCoinOnCheckPoint, Change_Audio, Change_Music, Change_Sensitivity))
HM_COMPONENT(MyGameSettings);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyGameSettings*) {
  using namespace hm::rules;
  return Declare(Set{&MyGameSettings::gameManager}, Set{&MyGameSettings::consumableManager},
                 Set{&MyGameSettings::audio_Slider}, Set{&MyGameSettings::music_Slider},
                 Set{&MyGameSettings::camera_Slider}, Set{&MyGameSettings::moveCamera},
                 Set{&MyGameSettings::cups_Counts}, Set{&MyGameSettings::shopPanel},
                 NotEmpty{&MyGameSettings::audioSFX, "the error sound of a revive without lives has no source"},
                 Set{&MyGameSettings::errorClip}, OwnCheck{},
                 AtLeast(&MyGameSettings::AddCoinOnCheckPoint, 0, 1, "checkpoint {} never pays (numbers start at 1)"),
                 AtLeast(&MyGameSettings::PauseGame, 0, 0, "a time scale of {} is below 0"));
}

}  // namespace hollowmere
