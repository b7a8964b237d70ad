// The controller kit's on-screen buttons: the HUD's jump, attack and throw buttons call
// these, which press the same input a script's `press` or a page does, and its weapon
// buttons take an item in hand on the character in play. Lives with the HUD.
#pragma once

#include <string>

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
  // Takes `item` in hand on the character in play (its ItemManager), refused with the item
  // manager's line when it does not carry it; nothing happens while no character plays.
  void Equip(const std::string& item);
};

BOOST_DESCRIBE_STRUCT(InputButtons, (), (Jump, Attack, Throw, Equip))
HM_COMPONENT(InputButtons);

}  // namespace hm
