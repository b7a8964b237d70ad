// Copies of scene objects through the component registry: every described field is
// set on the copy from the original's value, references and wiring re-pointed into
// the copy. Installed into an engine's ObjectCopier by whoever assembles the engine.
#pragma once

#include <string>

#include "core/ObjectCopier.h"
#include "scene/Registry.h"

namespace hm {

class Engine;

// A copy of `original` (with its children) as the last child of `parent`, with the
// original's local placement. The copy's objects get the ids "<id>#<n>", n its place among
// the copies of that original under `parent` that are there now (the smallest number none of
// them holds: the first copy into a fresh panel is #1 at every load). A copy of an object with
// no id gets the name "<name>#<n>" instead. `registry` must outlive the engine.
void InstallObjectCopier(Engine& engine, const ComponentRegistry& registry);

}  // namespace hm
