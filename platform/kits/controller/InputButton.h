// A HUD button that feeds the player's input: wired from the button's click, it presses
// `button` ("jump", "attack" or "throw") as a script's `press` does, so the screen's
// buttons and every other front reach the character the same way. Lives with the button.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"

namespace hm {

class InputButton : public Component {
 public:
  std::string button = "attack";  // "jump", "attack" or "throw"

  // Presses the button; a press the input refuses (the character down, the game paused, an
  // advert on screen) is a trace line and nothing more.
  void Press();

  // A button name the input does not know.
  void CheckAuthoring(std::vector<std::string>& faults) const;
};

BOOST_DESCRIBE_STRUCT(InputButton, (), (button, Press))
HM_COMPONENT(InputButton);

}  // namespace hm
