// The remote configuration's start, as both switch components take it: the kit is
// initialised, then a player not yet signed in signs in anonymously; and how either
// reads a completed fetch.
#pragma once

#include "core/Log.h"
#include "core/Sequence.h"
#include "kits/remote/RemoteConfig.h"

namespace hollowmere {

// `failed` is set when either step fails; it must outlive the sequence (a field of the
// component that runs it).
hm::Sequence InitializeAndSignIn(hm::RemoteConfig& remote, bool& failed);

// Logs where a completed fetch's values came from ("no ser", "no ser catched",
// "new ser"); true only when they are the server's, the one case the switches read.
[[nodiscard]] bool FetchedFromServer(const hm::ConfigResponse& response, hm::Log& log);

}  // namespace hollowmere
