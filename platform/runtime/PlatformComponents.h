// The platform's own component types (labels, controls, audio, animator, trigger
// volumes, the kits' components), registered under the names scene files use.
// Called once by whoever builds the registry: the app, a tool, a test.
#pragma once

#include "scene/Registry.h"

namespace hm {

void RegisterPlatformComponents(ComponentRegistry& registry);

}  // namespace hm
