// Registering a game component type from its own source file, so that changing one
// component rebuilds that component and its registration alone. The source defines
// `RegisterT`; RegisterGameComponents (GameComponents.cpp) calls every one of them by
// name, so a type left out of either place fails to link or shows in the registry tests.
#pragma once

#include "scene/Registry.h"

// At namespace scope inside `hollowmere`, after the type's members are defined.
#define HM_REGISTER_GAME_COMPONENT(T) \
  void Register##T(::hm::ComponentRegistry& registry) { registry.Register<T>(#T); }
