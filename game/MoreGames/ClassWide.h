// The class-wide fields of the catalogue components, kept as class-level values
// (ClassLevel.h): they outlive every scene load.
#pragma once

#include <string>

namespace hollowmere {

struct MoreGamesClassWide {
  bool holderIsShowMoreGames = false;  // MyMoreGamesHolder::isShowMoreGames
  std::string holderJsonText;          // MyMoreGamesHolder::JsonText
  bool mangerIsShowMoreGames = false;  // MyMoreGamesManger::isShowMoreGames
};

}  // namespace hollowmere
