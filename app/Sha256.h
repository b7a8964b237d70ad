// SHA-256 of a byte string, as 64 lowercase hex digits: the leaderboard service keeps
// only this of each player's token.
#pragma once

#include <string>
#include <string_view>

namespace hollowmere {

std::string Sha256Hex(std::string_view data);

}  // namespace hollowmere
