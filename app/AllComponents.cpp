/*
 * Builds one registry of platform types, then game types, on the first call and returns that same
 * object ever after.
 */
#include "AllComponents.h"

#include "GameComponents.h"
#include "runtime/PlatformComponents.h"

namespace hollowmere {

hm::ComponentRegistry& AllComponents() {
  static hm::ComponentRegistry* registry = [] {
    auto* r = new hm::ComponentRegistry;
    hm::RegisterPlatformComponents(*r);
    RegisterGameComponents(*r);
    return r;
  }();
  return *registry;
}

}  // namespace hollowmere
