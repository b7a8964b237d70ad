// The engine's names alone, for a header that passes an engine on or keeps a
// reference to one: a change to the engine's header then rebuilds only the sources
// that call it.
#pragma once

namespace hm {

class Engine;
struct EngineOptions;
struct SceneEntry;

}  // namespace hm
