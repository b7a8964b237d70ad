// The class-wide fields of the catalogue components: one set per engine, which is
// one per process in the game, so they outlive every scene load.
#pragma once

#include <string>

namespace hollowmere {

struct MoreGamesClassWide {
  bool holderIsShowMoreGames = false;  // MyMoreGamesHolder::isShowMoreGames
  std::string holderJsonText;          // MyMoreGamesHolder::JsonText
  bool mangerIsShowMoreGames = false;  // MyMoreGamesManger::isShowMoreGames
};

}  // namespace hollowmere
