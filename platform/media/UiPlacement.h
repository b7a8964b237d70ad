// Where a piece of the UI sits on a screen that draws it: a corner, an edge or the middle.
// The headless engine draws nothing; the game's page in a browser lays its overlay out by
// it. Set in the scene on a UI object; lives with it.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"

namespace hm {

class UiPlacement : public Component {
 public:
  // "top-left", "top", "top-right", "left", "center", "right", "bottom-left", "bottom" or
  // "bottom-right": the object and what it holds sit there, one after another in scene order.
  std::string anchor = "top-left";

  static bool IsAnchor(const std::string& name);
  // Nothing: where a panel sits is no part of what `look` tells of the screen.
  void CheckAuthoring(std::vector<std::string>& faults) const;
};

BOOST_DESCRIBE_STRUCT(UiPlacement, (), (anchor))
HM_COMPONENT(UiPlacement);

}  // namespace hm
