/*
 * Runs a chain that starts on the first frame: sign in, request the remote values, then attach a
 * handler for the answer. A server answer passes through RemoteConfigLoaded, which stores the
 * values, into UpdateUIStatue, which acts on them. The review results go into the preferences, so
 * they outlast the process, while the more-games switch and text sit in a per-engine slot shared
 * by every instance.
 */
#include "MoreGames/MyMoreGamesHolder.h"

#include "ClassLevel.h"
#include "MoreGames/ClassLevelValues.h"
#include "MoreGames/MyMoreGamesManger.h"
#include "MoreGames/Scripts/RemoteStart.h"
#include "SaveKeys.h"
#include "core/Engine.h"
#include "scene/Register.h"

namespace hollowmere {

// Returns a reference into the engine's slot, so RemoteConfigLoaded can assign through the call.
bool& MyMoreGamesHolder::isShowMoreGames(hm::Engine& engine) {
  return ClassLevel<MoreGamesClassLevel>(engine).holderIsShowMoreGames;
}
std::string& MyMoreGamesHolder::JsonText(hm::Engine& engine) { return ClassLevel<MoreGamesClassLevel>(engine).holderJsonText; }

std::string MyMoreGamesHolder::Describe() const {
  return std::string("remote switches: more games ") + (isShowMoreGames(GetEngine()) ? "on" : "off") +
         (called ? ", catalogue handed on" : "");
}

void MyMoreGamesHolder::OnFirstFrame() { StartSequence(StartUp()); }

// The handlers capture this, so each must be detached before the component goes, or a late
// completion would call into a destroyed object.
void MyMoreGamesHolder::OnDestroy() {
  hm::RemoteConfig& remote = GetEngine().Kit<hm::RemoteConfig>();
  for (auto id : handlers_) remote.DetachOlderFetchCompleted(id);
  handlers_.clear();
}

hm::Sequence MyMoreGamesHolder::StartUp() {
  hm::SequenceHandle init = StartSequence(InitializeRemoteConfigAsync());
  co_await hm::WaitFor{init};
  // Read only after the wait, once the sign-in sequence has had its chance to set the flag; on
  // failure nothing is requested and no handler is attached.
  if (initFailed_) co_return;
  hm::RemoteConfig& remote = GetEngine().Kit<hm::RemoteConfig>();
  remote.FetchConfigs(hm::json::Write(userAttributes{10}), hm::json::Write(appAttributes{}));
  // The older interface announces a completion only after the request has returned.
  handlers_.push_back(remote.AttachOlderFetchCompleted([this](const hm::ConfigResponse& r) { RemoteConfigLoaded(r); }));
  GetEngine().GetLog().Info("Called");
}

hm::Sequence MyMoreGamesHolder::InitializeRemoteConfigAsync() {
  return InitializeAndSignIn(GetEngine().Kit<hm::RemoteConfig>(), initFailed_);
}

// Each call adds one more handler, so a single completion may reach RemoteConfigLoaded more than
// once; the called flag still limits the catalogue to one hand-over.
void MyMoreGamesHolder::FetchConfigs() {
  hm::RemoteConfig& remote = GetEngine().Kit<hm::RemoteConfig>();
  remote.FetchConfigs(hm::json::Write(userAttributes{0}), hm::json::Write(appAttributes{}));
  handlers_.push_back(remote.AttachOlderFetchCompleted([this](const hm::ConfigResponse& r) { RemoteConfigLoaded(r); }));
}

void MyMoreGamesHolder::RemoteConfigLoaded(const hm::ConfigResponse& response) {
  // A response turned down here leaves the earlier values in place and the UI untouched.
  if (!FetchedFromServer(response, GetEngine().GetLog())) return;
  const hm::RemoteConfig& remote = GetEngine().Kit<hm::RemoteConfig>();
  isPassedReview = remote.GetBool("isPassedReview", false);
  isPassedReview2 = remote.GetBool("isPassedReview2", false);
  isShowMoreGames(GetEngine()) = remote.GetBool("IsShowMoreGames", false);
  JsonText(GetEngine()) = remote.GetString("JsonText", "");
  UpdateUIStatue();
}

void MyMoreGamesHolder::UpdateUIStatue() {
  hm::PreferencesStore& prefs = GetEngine().Preferences();
  if (prefs.ReadInt(keys::PASSED, 0) == 0 && isPassedReview) prefs.WriteInt(keys::PASSED, 1);
  // A stored pass outranks the server: with PASSED2 at 1 and isPassedReview2 false, the board is
  // still shown. With 0 and true, 1 is written first, so later runs take the upper branch.
  if (prefs.ReadInt(keys::PASSED2, 0) != 0) {
    if (hm::SceneObject* board = leaderBoard.get()) board->Show();
  } else if (isPassedReview2) {
    prefs.WriteInt(keys::PASSED2, 1);
    if (hm::SceneObject* board = leaderBoard.get()) board->Show();
  }
  if (!isShowMoreGames(GetEngine()) || called) return;
  called = true;
  if (MyMoreGamesManger* manger = GetEngine().FindFirst<MyMoreGamesManger>()) {
    manger->LoadFormJson(JsonText(GetEngine()));
    GetEngine().GetLog().Info("calling more games");
  }
}

// Its class-level switch, which scripts read as a field.
void MyMoreGamesHolder::AddClassValues(hm::ComponentType& type) {
  type.AddClassValue<bool>(
      "isShowMoreGames", [](const hm::Component& c) { return MyMoreGamesHolder::isShowMoreGames(c.GetEngine()); });
}

}  // namespace hollowmere
