/*
 * Looks up the ObjectCopier that the engine holds as scoped state.
 */
#include "core/ObjectCopier.h"

#include "core/Engine.h"

namespace hm {

ObjectCopier& ObjectCopier::Of(Engine& engine) { return engine.Scoped<ObjectCopier>(); }

}  // namespace hm
