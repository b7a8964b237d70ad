// Music track and frame-rate choice of the menu: applies, saves and marks each
// choice, and owns the track list the menu and the level play from. Lives with its scene.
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
#include "core/Assets.h"
#include "media/Audio.h"

namespace hollowmere {

class MyMusicSelect : public hm::Component {
 public:
  std::vector<hm::Ref<hm::SceneObject>> musicSelected;     // per track: shown when chosen
  std::vector<hm::Ref<hm::SceneObject>> musicNotSelected;  // per track: shown when not
  std::int32_t musicIndex = 0;                             // "CurrMusic" as read on creation
  hm::Ref<hm::AudioSource> mainMusicAS;
  std::vector<hm::AudioClip> musics;  // index = track index
  hm::Ref<hm::SceneObject> fpsSelected_30;
  hm::Ref<hm::SceneObject> fpsSelected_60;
  hm::Ref<hm::SceneObject> fpsNotSelected_30;
  hm::Ref<hm::SceneObject> fpsNotSelected_60;
  std::int32_t currentFPS = 30;  // "FPScount" as read on creation

  void SelectMusic(std::int32_t index);
  void SetFPScounter(std::int32_t countInt);

  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnCreate() override;

 private:
  void MarkTrack(std::int32_t index);
  void MarkFrameRate(std::int32_t fps);
};

BOOST_DESCRIBE_STRUCT(MyMusicSelect, (),
                      (musicSelected, musicNotSelected, musicIndex, mainMusicAS, musics, fpsSelected_30,
                       fpsSelected_60, fpsNotSelected_30, fpsNotSelected_60, currentFPS, SelectMusic,
                       SetFPScounter))
HM_COMPONENT(MyMusicSelect);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyMusicSelect*) {
  using namespace hm::rules;
  return Declare(OwnCheck{},
                 IndexInto{&MyMusicSelect::SelectMusic, 0, &MyMusicSelect::musics,
                           "track {} is beyond musics ({} tracks)"},
                 AtLeast(&MyMusicSelect::SetFPScounter, 0, 1, "a frame rate of {} is not a rate"));
}

}  // namespace hollowmere
