// Animation component: plays one of its clips by name (a door's "open" and "close").
// Headless, it remembers what it played. Lives with its object.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Text.h"
#include "core/Assets.h"

namespace hm {

class AnimationPlayer : public Component {
 public:
  std::vector<AnimationClip> clips;  // the clips it can play, by name
  std::string lastPlayed;            // the clip most recently played, empty before any

  // Plays the clip of that name from its start; false (nothing plays) when it has none.
  [[nodiscard]] bool Play(const std::string& name);
  const std::vector<std::string>& Played() const { return played_; }
  // animation "NAME", the clip played last; nothing before the first.
  std::string Describe() const override { return lastPlayed.empty() ? "" : "animation " + QuoteText(lastPlayed); }

 private:
  std::vector<std::string> played_;
};

BOOST_DESCRIBE_STRUCT(AnimationPlayer, (), (clips, lastPlayed, Play))
HM_COMPONENT(AnimationPlayer);

}  // namespace hm
