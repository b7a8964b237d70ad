/*
 * Runs from creation through a connection check, sign-in and a fetch, each awaited in a sequence.
 * The fetched values do not come back through that sequence: the attached handler copies them into
 * the fields, applies them and, with the switch on, starts the catalogue load. Each icon cached by
 * the load returns as a callback that builds one entry, and the entry of the last index also
 * settles whether the panel shows.
 */
#include "MoreGames/Scripts/MoreGamesManager.h"

#include "00_Hollowmere/MyScripts/MyAdsManager.h"
#include "Faults.h"
#include "MoreGames/Scripts/GameEntryItem.h"
#include "MoreGames/Scripts/IconCache.h"
#include "MoreGames/Scripts/RemoteStart.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {

std::string MoreGamesManager::Describe() const {
  return "catalogue of " + std::to_string(gamedatas.size()) + " games, more games " + (isShowGames ? "on" : "off");
}

void MoreGamesManager::OnCreate() { StartSequence(StartUp()); }

void MoreGamesManager::OnDestroy() {
  // The handler captures `this`, so it must not outlive the component.
  if (attached_) GetEngine().Kit<hm::RemoteConfig>().DetachFetchCompleted(handler_);
  attached_ = false;
}

hm::Sequence MoreGamesManager::StartUp() {
  hm::ServiceTask connection = GetEngine().Kit<hm::RemoteConfig>().CheckInternetConnectionAsync();
  co_await hm::WaitTask{connection};
  // A failed check skips only initialisation and sign-in; the handler is still attached and the
  // fetch still requested.
  if (!connection.Failed()) {
    hm::SequenceHandle init = StartSequence(InitializeRemoteConfigAsync());
    co_await hm::WaitFor{init};
    if (initFailed_) co_return;
  }
  hm::RemoteConfig& remote = GetEngine().Kit<hm::RemoteConfig>();
  // Attached before the fetch starts, so its completion finds the handler; the flag keeps it to
  // one registration.
  if (!attached_) {
    handler_ = remote.AttachFetchCompleted([this](const hm::ConfigResponse& r) { RemoteConfigLoaded(r); });
    attached_ = true;
  }
  hm::ServiceTask fetch = remote.FetchConfigsAsync(hm::json::Write(userAttributes{0}), hm::json::Write(appAttributes{}));
  co_await hm::WaitTask{fetch};
  if (fetch.Failed()) co_return;
  GetEngine().GetLog().Info("Called");
}

hm::Sequence MoreGamesManager::InitializeRemoteConfigAsync() {
  return InitializeAndSignIn(GetEngine().Kit<hm::RemoteConfig>(), initFailed_);
}

void MoreGamesManager::RemoteConfigLoaded(const hm::ConfigResponse& response) {
  // Any other origin leaves the fields and the saved switch as they were.
  if (!FetchedFromServer(response, GetEngine().GetLog())) return;
  const hm::RemoteConfig& remote = GetEngine().Kit<hm::RemoteConfig>();
  isPassedReview = remote.GetBool("isPassedReview", false);
  isShowGames = remote.GetBool("IsShowMoreGames", false);
  jsonText = remote.GetString("JsonText", "");
  asdIntervalTime = remote.GetInt("AdsIntervalTime", 10);
  UpdateUIStatue();
}

void MoreGamesManager::UpdateUIStatue() {
  hm::PreferencesStore& prefs = GetEngine().Preferences();
  // Moves only from 0 to 1: a later false from the server does not clear it.
  if (prefs.ReadInt(keys::PASSED, 0) == 0 && isPassedReview) prefs.WriteInt(keys::PASSED, 1);
  MyAdsManager::SetAdsIntervalTime(GetEngine(), static_cast<float>(asdIntervalTime));
  if (isShowGames) StartSequence(Loadjson(jsonText));
}

void MoreGamesManager::LoadFormJson(std::string text) { StartSequence(Loadjson(std::move(text))); }

hm::Sequence MoreGamesManager::Loadjson(std::string text) {
  return icons::LoadCatalogue(*this, gamedatas, std::move(text), ImageName,
                              [this](std::int32_t index, icons::IconWork& icon) { initGameUI(index, icon); });
}

void MoreGamesManager::initGameUI(std::int32_t index, icons::IconWork& icon) {
  if (!icons::BuildEntry(*this, GameEntryTemplate, GameEntryParent, gamedatas, index, icon)) return;
  // With 5 games only index 4 passes. Widening before the addition keeps it from overflowing.
  if (static_cast<std::size_t>(index) + 1 != gamedatas.size()) return;
  if (isShowGames) {
    SetShown(allMoreGames, true, *this, "allMoreGames");
    GetEngine().GetLog().Info("EnableMoreGamesPanel");
  } else {
    // Reached when LoadFormJson ran a load while the switch was off.
    SetShown(allMoreGames, false, *this, "allMoreGames");
  }
}

// Not said as rules: the template, the panel and the parent are judged together (icons::CheckPanel).
void MoreGamesManager::CheckAuthoring(std::vector<std::string>& faults) const {
  icons::CheckPanel(GameEntryTemplate, allMoreGames, GameEntryParent, faults);
}

}  // namespace hollowmere
