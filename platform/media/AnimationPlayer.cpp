/*
 * Looks a clip up by name; an unknown name leaves the last clip and the history unchanged.
 */
#include "media/AnimationPlayer.h"

#include <algorithm>

namespace hm {

bool AnimationPlayer::Play(const std::string& name) {
  const bool has = std::any_of(clips.begin(), clips.end(), [&](const AnimationClip& c) { return c.name == name; });
  if (!has) return false;
  lastPlayed = name;
  played_.push_back(name);
  return true;
}

}  // namespace hm
