#include "runtime/Runtime.h"

#include "core/Engine.h"
#include "input/Input.h"
#include "kits/KitTrace.h"
#include "kits/ads/SimulatedAds.h"
#include "kits/controller/PlayerController.h"
#include "kits/remote/OnlineRemoteConfig.h"
#include "kits/services/OnlineGameServices.h"
#include "store/SaveStore.h"
#include "web/DataFolder.h"
#include "web/UrlOpener.h"
#include "web/WebClient.h"

namespace hm {

std::unique_ptr<Engine> MakeEngine(const RuntimeOptions& options) {
  EngineOptions engineOptions;
  engineOptions.seed = options.seed;
  if (options.dataFolder) {
    engineOptions.openSave = [folder = *options.dataFolder, stores = options.stores](Log& log) {
      return OpenSaveStore(folder, log, stores);
    };
    engineOptions.openPreferences = [folder = *options.dataFolder, stores = options.stores](Log& log) {
      return OpenPreferencesStore(folder, log, stores);
    };
  }
  auto engine = std::make_unique<Engine>(std::move(engineOptions));
  if (options.dataFolder) DataFolder::Of(*engine).SetPath(options.dataFolder->string());
  InstallHeadlessKits(*engine);
  // Offline until someone names the service; the sign-in is kept with the saves.
  if (options.dataFolder)
    engine->InstalledKit<OnlineGameServices>().Configure({"", (*options.dataFolder / "services-player.json").string()});
  return engine;
}

void GateInput(Engine& engine) {
  // What the player feeds is refused while nothing could take it; asked of whichever ads
  // kit is installed when the input comes, as a test may install its own.
  Input::Of(engine).refusal = [&engine]() -> Status {
    if (const auto* ads = dynamic_cast<const SimulatedAds*>(engine.FindKit<AdsKit>());
        ads && (ads->InterstitialOnScreen() || ads->RewardedVideoOnScreen()))
      return Status::Fail("an advert is on screen");
    if (engine.TimeScale() == 0) return Status::Fail("the game is paused");
    if (const PlayerController* p = PlayerController::Playing(engine); p && p->IsFallen())
      return Status::Fail("the character is down");
    return {};
  };
}

void InstallSimulatedAds(Engine& engine) { engine.InstallKit<AdsKit>(std::make_unique<SimulatedAds>(engine)); }

void TraceWebActivity(Engine& engine) {
  // The web library sits below the kits: its activity reaches the kit trace from here.
  WebClient::Of(engine).trace = [&engine](std::string_view text) { TraceKit(engine, "web", text); };
  UrlOpener::Of(engine).trace = [&engine](std::string_view text) { TraceKit(engine, "open", text); };
}

void InstallOnlineRemoteConfig(Engine& engine) {
  engine.InstallKit<RemoteConfig>(std::make_unique<OnlineRemoteConfig>(engine));
}

void InstallOnlineGameServices(Engine& engine) {
  engine.InstallKit<GameServices>(std::make_unique<OnlineGameServices>(engine));
}

std::span<const KitInstall> HeadlessKits() {
  static constexpr KitInstall kInstalls[] = {GateInput, InstallSimulatedAds, TraceWebActivity,
                                             InstallOnlineRemoteConfig, InstallOnlineGameServices};
  return kInstalls;
}

void InstallHeadlessKits(Engine& engine) {
  for (KitInstall install : HeadlessKits()) install(engine);
}

}  // namespace hm
