// One entry of the more-games panel: a copy of the panel's entry template, filled
// by a catalogue component; its button opens the game's page. Lives with the
// scene that holds the panel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Rules.h"
#include "media/Controls.h"
#include "media/TextLabel.h"

namespace hollowmere {

class GameEntryItem : public hm::Component {
 public:
  std::int32_t index = 0;       // catalogue index, set when the entry is built
  std::string GameUrl;          // the page GoToUrl opens
  hm::Ref<hm::Image> IconImage;  // shows the icon; set in the template
  hm::Ref<hm::TextLabel> Title;  // shows the game's name; set in the template

  // Hands GameUrl to the URL opener, which opens only web pages.
  void GoToUrl();

  // entry INDEX "GameUrl", with " icon WxH" once its icon has a picture.
  std::string Describe() const override;
};

BOOST_DESCRIBE_STRUCT(GameEntryItem, (), (index, GameUrl, IconImage, Title, GoToUrl))
HM_COMPONENT(GameEntryItem);

// What a scene must get right for it, checked by `hollowmere check`.
constexpr auto AuthoringRules(const GameEntryItem*) {
  using namespace hm::rules;
  return Declare(Set{&GameEntryItem::IconImage}, Set{&GameEntryItem::Title});
}

}  // namespace hollowmere
