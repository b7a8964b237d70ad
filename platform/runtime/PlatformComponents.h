// The platform's own component types (labels, controls, audio, animator, trigger
// volumes, the kits' components), registered under the names scene files use.
// Called once by whoever builds the registry: the app, a tool, a test.
#pragma once

namespace hm {

class ComponentRegistry;

void RegisterPlatformComponents(ComponentRegistry& registry);

// One per platform header, each in its own file under registration/, so that changing
// a header rebuilds its own registration alone. A new platform component is registered
// in the file of its header; a new header gets a file and a line here.
void RegisterTextLabelTypes(ComponentRegistry& registry);
void RegisterControlsTypes(ComponentRegistry& registry);
void RegisterAudioTypes(ComponentRegistry& registry);
void RegisterAnimatorTypes(ComponentRegistry& registry);
void RegisterAnimationPlayerTypes(ComponentRegistry& registry);
void RegisterCameraTypes(ComponentRegistry& registry);
void RegisterDelayedEventListTypes(ComponentRegistry& registry);
void RegisterPlayerControllerTypes(ComponentRegistry& registry);
void RegisterHealthControllerTypes(ComponentRegistry& registry);
void RegisterThirdPersonCameraTypes(ComponentRegistry& registry);
void RegisterAIHeadTrackTypes(ComponentRegistry& registry);
void RegisterItemManagerTypes(ComponentRegistry& registry);
void RegisterAIFighterTypes(ComponentRegistry& registry);
void RegisterCharacterAttackTypes(ComponentRegistry& registry);
void RegisterInputButtonTypes(ComponentRegistry& registry);
void RegisterPickupNotifierTypes(ComponentRegistry& registry);
void RegisterTriggerVolumeTypes(ComponentRegistry& registry);
void RegisterRigidBodyTypes(ComponentRegistry& registry);

}  // namespace hm
