// The arena door: opens and closes with an animation, a sound and an object that
// blocks the doorway while it is closed. Driven by the waves and scene events; lives
// with the door object.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "core/SceneObject.h"
#include "media/AnimationPlayer.h"
#include "core/Assets.h"
#include "media/Audio.h"

namespace hollowmere {

class MyOpenDoor : public hm::Component {
 public:
  hm::Ref<hm::AnimationPlayer> animations;  // found on the door's own object on its first frame
  hm::Ref<hm::AudioSource> sfx;
  hm::AudioClip OpenClip;
  hm::AudioClip CloseClip;
  hm::Ref<hm::SceneObject> blockObject;  // shown while the door is closed
  bool isDoorOpen = false;

  void OpenDoor();  // does nothing on an open door
  void CloseDorr();  // does nothing on a closed door

  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnFirstFrame() override;

 private:
  void Move(bool open);
};

BOOST_DESCRIBE_STRUCT(MyOpenDoor, (), (animations, sfx, OpenClip, CloseClip, blockObject, isDoorOpen, OpenDoor, CloseDorr))
HM_COMPONENT(MyOpenDoor);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const MyOpenDoor*) {
  using namespace hm::rules;
  return Declare(OwnCheck{}, Set{&MyOpenDoor::sfx}, Set{&MyOpenDoor::blockObject});
}

}  // namespace hollowmere
