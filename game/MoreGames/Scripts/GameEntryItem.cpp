#include "MoreGames/Scripts/GameEntryItem.h"

#include "core/Engine.h"
#include "core/Text.h"
#include "web/UrlOpener.h"

namespace hollowmere {

// A refused address is in the engine's log already: the button has nothing more to do.
void GameEntryItem::GoToUrl() { static_cast<void>(hm::UrlOpener::Of(GetEngine()).Open(GameUrl)); }

std::string GameEntryItem::Describe() const {
  std::string text = "entry " + std::to_string(index) + " " + hm::QuoteText(GameUrl);
  if (const hm::Image* icon = IconImage.get(); icon && icon->sprite.picture)
    text += " icon " + std::to_string(icon->sprite.picture->width) + "x" + std::to_string(icon->sprite.picture->height);
  return text;
}


}  // namespace hollowmere
