/*
 * Makes one movement per change of state: isDoorOpen filters out repeated calls, and Move runs the
 * animation, the sound and the blocker together.
 */
#include "MyOpenDoor.h"

#include <algorithm>

#include "Faults.h"

namespace hollowmere {

void MyOpenDoor::OnFirstFrame() { animations = hm::Ref<hm::AnimationPlayer>(Object().Get<hm::AnimationPlayer>()); }

void MyOpenDoor::OpenDoor() {
  if (!isDoorOpen) Move(true);
}

void MyOpenDoor::CloseDorr() {
  if (isDoorOpen) Move(false);
}

// A missing player, clip or sound does not stop the rest: the blocker and the flag still change.
// The flag flips as the clip starts, so a close call during the opening is accepted.
void MyOpenDoor::Move(bool open) {
  if (hm::AnimationPlayer* a = NEED_FIELD(animations)) {
    const char* clip = open ? "open" : "close";
    if (!a->Play(clip)) LogFault(*this, std::string("animations has no clip \"") + clip + "\"");
  }
  if (hm::AudioSource* s = NEED_FIELD(sfx)) s->PlayOnce(open ? OpenClip : CloseClip);
  SET_SHOWN_FIELD(blockObject, !open);
  isDoorOpen = open;
}

// The animation player on the door's own object and its two clips.
void MyOpenDoor::CheckAuthoring(std::vector<std::string>& faults) const {
  // Looked up on the object because the animations field is filled only on the first frame.
  const hm::AnimationPlayer* a = Object().Get<hm::AnimationPlayer>();
  if (!a) {
    faults.push_back("the door's object has no AnimationPlayer to open and close with");
  } else {
    for (const char* clip : {"open", "close"})
      if (std::none_of(a->clips.begin(), a->clips.end(), [&](const hm::AnimationClip& c) { return c.name == clip; }))
        faults.push_back(std::string("the door's AnimationPlayer has no clip \"") + clip + "\"");
  }
}

}  // namespace hollowmere
