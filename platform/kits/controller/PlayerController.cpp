#include "kits/controller/PlayerController.h"

#include "core/Engine.h"

namespace hm {

void PlayerController::Fall() {
  if (!IsDead()) ChangeHealth(0);
}

PlayerController* PlayerController::Playing(Engine& engine) {
  PlayerController* p = engine.FindFirst<PlayerController>();
  return p && p->IsEnabled() ? p : nullptr;
}

void PlayerController::SetLocomotion(Locomotion mode) {
  locomotionType = mode == Locomotion::OnlyStrafe ? "OnlyStrafe" : "FreeWithStrafe";
}

Locomotion PlayerController::GetLocomotion() const {
  return locomotionType == "OnlyStrafe" ? Locomotion::OnlyStrafe : Locomotion::FreeWithStrafe;
}

std::string PlayerController::Describe() const {
  std::string d = HealthController::Describe();
  if (GetLocomotion() == Locomotion::OnlyStrafe) d += ", strafing only";
  if (rotateByCamera) d += ", turns with the camera";
  return d;
}

// Not said as a rule: a text field limited to two words.
void PlayerController::CheckAuthoring(std::vector<std::string>& faults) const {
  if (locomotionType != "FreeWithStrafe" && locomotionType != "OnlyStrafe")
    faults.push_back("locomotionType '" + locomotionType + "' is neither \"FreeWithStrafe\" nor \"OnlyStrafe\"");
}

}  // namespace hm
