/*
 * Keeps the module rows in a function-local static, built on the first call and shared by
 * reference afterwards; the remote row carries just an install step.
 */
#include "KitModules.h"

#include "runtime/Runtime.h"

namespace hollowmere {

const std::vector<KitModule>& KitModules() {
  static const std::vector<KitModule> modules{InputModule(),    AdsModule(),        NetworkModule(), RemoteModule(),
                                              ServicesModule(), ControllerModule(), HudModule()};
  return modules;
}

KitModule RemoteModule() { return {.name = "remote", .kind = KitKind::Service, .install = hm::InstallOnlineRemoteConfig}; }

}  // namespace hollowmere
