// The console's one-line status: where the player is and what the game counts for them,
// read as the game keeps it (the save store, the run timer's clock), and each kit module's part.
#pragma once

#include <string>

namespace hollowmere {

class Session;

// "Level1 | lives 3 | coins 10 | cups 1 | clock 00 : 05", and an advert on screen with how to end it.
std::string StatusLine(Session& session);

// What a session on a terminal ends with: "Played 2 min 5 s: 40 coins, best checkpoint 3."
std::string SessionSummary(Session& session, double seconds);

}  // namespace hollowmere
