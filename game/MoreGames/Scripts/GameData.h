// One entry of the more-games catalogue, as the catalogue text gives it. Plain data,
// held by the catalogue components for the latest load.
#pragma once

#include <string>

#include <boost/describe.hpp>

namespace hollowmere {

struct GameData {
  std::string GameName;     // the title shown in the entry
  std::string GameUrl;      // the page the entry opens
  std::string GameIconUrl;  // the icon, downloaded over the web
};

BOOST_DESCRIBE_STRUCT(GameData, (), (GameName, GameUrl, GameIconUrl))

}  // namespace hollowmere
