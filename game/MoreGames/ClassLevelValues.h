// The class-level values of the catalogue components, kept one per engine
// (ClassLevel.h): they outlive every scene load.
#pragma once

#include <string>

namespace hollowmere {

struct MoreGamesClassLevel {
  bool holderIsShowMoreGames = false;  // MyMoreGamesHolder::isShowMoreGames
  std::string holderJsonText;          // MyMoreGamesHolder::JsonText
  bool mangerIsShowMoreGames = false;  // MyMoreGamesManger::isShowMoreGames
};

}  // namespace hollowmere
