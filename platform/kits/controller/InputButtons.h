// The controller kit's on-screen buttons: the HUD's jump, attack and throw buttons call
// these, which press the same input a script's `press` or a page does. Lives with the HUD.
#pragma once

#include <boost/describe.hpp>

#include "core/Component.h"

namespace hm {

class InputButtons : public Component {
 public:
  // Each presses its button once, unless input is refused now (the character down, the game
  // paused, an advert on screen): then the press is dropped, as a tap on a frozen screen is.
  void Jump();
  void Attack();
  void Throw();
};

BOOST_DESCRIBE_STRUCT(InputButtons, (), (Jump, Attack, Throw))
HM_COMPONENT(InputButtons);

}  // namespace hm
