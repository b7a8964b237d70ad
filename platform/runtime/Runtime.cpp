#include "runtime/Runtime.h"

#include "kits/ads/SimulatedAds.h"
#include "store/SaveStore.h"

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
  InstallHeadlessKits(*engine);
  return engine;
}

void InstallHeadlessKits(Engine& engine) {
  // Each kit of platform/kits/<kit>/ with an engine-wide part installs its headless
  // implementation here. The controller and HUD kits are components only.
  SimulatedAds::InstallInto(engine);
}

}  // namespace hm
