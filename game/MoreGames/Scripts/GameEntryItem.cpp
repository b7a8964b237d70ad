#include "MoreGames/Scripts/GameEntryItem.h"

#include "core/Engine.h"
#include "core/Text.h"
#include "web/UrlOpener.h"

namespace hollowmere {

void GameEntryItem::GoToUrl() { hm::UrlOpener::Of(GetEngine()).Open(GameUrl); }

std::string GameEntryItem::Describe() const {
  return "entry " + std::to_string(index) + " " + hm::QuoteText(GameUrl);
}

}  // namespace hollowmere
