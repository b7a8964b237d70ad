// Registers the types of media/Audio.h; its own file, so that a change there rebuilds this alone.
#include "media/Audio.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hm {

void RegisterAudioTypes(ComponentRegistry& registry) {
  registry.Register<AudioSource>("AudioSource");
}

}  // namespace hm
