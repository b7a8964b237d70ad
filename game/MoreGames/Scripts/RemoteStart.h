// The remote configuration's start, as both switch components take it: the kit is
// initialised, then a player not yet signed in signs in anonymously.
#pragma once

#include "core/Sequence.h"
#include "kits/remote/RemoteConfig.h"

namespace hollowmere {

// `failed` is set when either step fails; it must outlive the sequence (a field of the
// component that runs it).
hm::Sequence InitializeAndSignIn(hm::RemoteConfig& remote, bool& failed);

}  // namespace hollowmere
