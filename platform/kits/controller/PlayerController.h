// The controller kit's player controller: the character the player steers, with its
// locomotion mode and whether strafing turns with the camera. Also the character's
// health. Lives with the character's object.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "kits/controller/HealthController.h"

namespace hm {

enum class Locomotion { FreeWithStrafe, OnlyStrafe };

class PlayerController : public HealthController {
 public:
  std::string locomotionType = "FreeWithStrafe";  // "FreeWithStrafe" or "OnlyStrafe"
  bool rotateByCamera = false;                    // strafing turns with the camera

  void SetLocomotion(Locomotion mode);
  // An unknown scene text counts as free movement with strafing (the check reports it).
  Locomotion GetLocomotion() const;
  void SetRotateByCamera(bool value) { rotateByCamera = value; }

  // The character's one dead state, whatever put it there (a fall, the kill zone, its
  // health run out): its health is 0, onDead has run once, and neither input nor damage
  // reaches it until something raises its health again (the revive). Falling while down
  // changes nothing.
  void Fall();
  bool IsFallen() const { return IsDead(); }
  // The active character of the loaded scenes that the player steers, or nullptr.
  static PlayerController* Playing(Engine& engine);

  // Its health as a health controller shows it, then ", strafing only" and ", turns with the
  // camera" when so.
  std::string Describe() const override;
  void CheckAuthoring(std::vector<std::string>& faults) const;
};

BOOST_DESCRIBE_STRUCT(PlayerController, (HealthController), (locomotionType, rotateByCamera, Fall))
HM_COMPONENT(PlayerController);

}  // namespace hm
