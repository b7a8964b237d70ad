/*
 * Brings the remote configuration to a signed-in state, reporting failure through a flag because
 * the caller only waits for the sequence, and filters completed fetches by origin.
 */
#include "MoreGames/Scripts/RemoteStart.h"

namespace hollowmere {

hm::Sequence InitializeAndSignIn(hm::RemoteConfig& remote, bool& failed) {
  // Cleared first, so a result left from an earlier run cannot pass for this one's.
  failed = false;
  hm::ServiceTask init = remote.InitializeAsync();
  co_await hm::WaitTask{init};
  if (init.Failed()) {
    failed = true;
    co_return;
  }
  if (!remote.IsSignedIn()) {
    hm::ServiceTask signIn = remote.SignInAnonymouslyAsync();
    co_await hm::WaitTask{signIn};
    if (signIn.Failed()) failed = true;
  }
}

bool FetchedFromServer(const hm::ConfigResponse& response, hm::Log& log) {
  switch (response.origin) {
    case hm::ConfigOrigin::Default: log.Info("no ser"); return false;
    case hm::ConfigOrigin::Cached: log.Info("no ser catched"); return false;
    case hm::ConfigOrigin::Remote: log.Info("new ser"); return true;
  }
  return false;
}

}  // namespace hollowmere
