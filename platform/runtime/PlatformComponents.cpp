/*
 * Fills the given registry by passing it through a fixed series of registration functions, each
 * defined in a source of its own beside the header whose types it covers, where the scene-file
 * name of a type is tied to its class.
 */
#include "runtime/PlatformComponents.h"

namespace hm {

void RegisterPlatformComponents(ComponentRegistry& registry) {
  RegisterTextLabelTypes(registry);
  RegisterControlsTypes(registry);
  RegisterAudioTypes(registry);
  RegisterAnimatorTypes(registry);
  RegisterAnimationPlayerTypes(registry);
  RegisterCameraTypes(registry);
  RegisterDelayedEventListTypes(registry);
  RegisterPlayerControllerTypes(registry);
  RegisterHealthControllerTypes(registry);
  RegisterThirdPersonCameraTypes(registry);
  RegisterAIHeadTrackTypes(registry);
  RegisterItemManagerTypes(registry);
  RegisterAIFighterTypes(registry);
  RegisterCharacterAttackTypes(registry);
  RegisterInputButtonTypes(registry);
  RegisterPickupNotifierTypes(registry);
  RegisterTriggerVolumeTypes(registry);
  RegisterRigidBodyTypes(registry);
}

}  // namespace hm
