// UI text label: shows one line of text. Written by game components, read by the
// player (and by session-script expectations).
#pragma once

#include <string>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Text.h"

namespace hm {

class TextLabel : public Component {
 public:
  std::string text;

  // label "TEXT".
  std::string Describe() const override { return "label " + QuoteText(text); }
};

BOOST_DESCRIBE_STRUCT(TextLabel, (), (text))
HM_COMPONENT(TextLabel);

}  // namespace hm
