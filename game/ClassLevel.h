// Class-level values of a component type (a value shared by every instance, such as
// the advert pacing state): one set per engine, so a new process, or a new engine in
// a test, starts afresh while scene loads keep them.
#pragma once

#include "core/Engine.h"

namespace hollowmere {

// T is default constructible; its initial values are the class's initial values.
template <class T>
T& ClassLevel(hm::Engine& engine) {
  return engine.Scoped<T>();
}

}  // namespace hollowmere
