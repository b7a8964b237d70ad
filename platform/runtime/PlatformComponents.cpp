#include "runtime/PlatformComponents.h"

#include "kits/controller/AIHeadTrack.h"
#include "kits/controller/DelayedEventList.h"
#include "kits/controller/HealthController.h"
#include "kits/controller/ItemManager.h"
#include "kits/controller/PlayerController.h"
#include "kits/controller/ThirdPersonCamera.h"
#include "kits/hud/PickupNotifier.h"
#include "media/AnimationPlayer.h"
#include "media/Animator.h"
#include "media/Audio.h"
#include "media/Camera.h"
#include "media/Controls.h"
#include "media/TextLabel.h"
#include "physics/RigidBody.h"
#include "physics/TriggerVolume.h"

namespace hm {

// A new platform component is added here, next to the others of its folder.
void RegisterPlatformComponents(ComponentRegistry& registry) {
  // media
  registry.Register<TextLabel>("TextLabel");
  registry.Register<Button>("Button");
  registry.Register<Slider>("Slider");
  registry.Register<Image>("Image");
  registry.Register<AudioSource>("AudioSource");
  registry.Register<Animator>("Animator");
  registry.Register<AnimationPlayer>("AnimationPlayer");
  registry.Register<Camera>("Camera");
  // kits/controller
  registry.Register<DelayedEventList>("DelayedEventList");
  registry.Register<PlayerController>("PlayerController");
  registry.Register<HealthController>("HealthController");
  registry.Register<AICombatController>("AICombatController");
  registry.Register<ThirdPersonCamera>("ThirdPersonCamera");
  registry.Register<CameraStateList>("CameraStateList");
  registry.Register<TouchCameraControl>("TouchCameraControl");
  registry.Register<AIHeadTrack>("AIHeadTrack");
  registry.Register<ItemManager>("ItemManager");
  // kits/hud
  registry.Register<PickupNotifier>("PickupNotifier");
  // physics
  registry.Register<TriggerVolume>("TriggerVolume");
  registry.Register<RigidBody>("RigidBody");
  registry.Register<Collider>("Collider");
}

}  // namespace hm
