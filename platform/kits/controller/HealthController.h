// The controller kit's health: a maximum and a current health kept within 0 and the
// maximum, with a death event that runs once each time health reaches 0. Players and
// AI fighters are health controllers. Lives with its object.
#pragma once

#include <string>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Event.h"

namespace hm {

class HealthController : public Component {
 public:
  float maxHealth = 100;      // never below 0
  float currentHealth = 100;  // held within 0 and maxHealth from creation on
  Event onReceiveDamage;      // after every TakeDamage that found the controller alive
  Event onDead;               // once when health reaches 0; armed again once health is above 0

  // A maximum below 0 counts as 0; the current health is held within the new maximum.
  void ChangeMaxHealth(float value);
  // Sets the current health, held within 0 and the maximum.
  void ChangeHealth(float value);
  // Adds to the current health (negative takes away), held within 0 and the maximum.
  void AddHealth(float amount);
  // Takes `damage` (negative damage counts as 0) off a living controller.
  void TakeDamage(float damage);

  float Health() const { return currentHealth; }
  float MaxHealth() const { return maxHealth; }
  bool IsDead() const { return dead_; }

  // "health 70.0 of 100.0", ", fallen" once dead.
  std::string Describe() const override;

 protected:
  void OnCreate() override;
  // While active it is in the engine's fight roster: weapons and enemies reach it.
  void OnEnable() override;
  void OnDisable() override;
  // Health 0 and fallen without running onDead, for a death reported by other wiring.
  void GoDownQuietly() {
    currentHealth = 0;
    dead_ = true;
  }

 private:
  void Apply(float value);
  bool dead_ = false;
};

BOOST_DESCRIBE_STRUCT(HealthController, (),
                      (maxHealth, currentHealth, onReceiveDamage, onDead, ChangeMaxHealth, ChangeHealth, AddHealth,
                       TakeDamage))
HM_COMPONENT(HealthController);

// An enemy's fighting brain as far as the level needs it: its health, and whether it
// is fighting (`isAggressive`). Lives with its object.
class AICombatController : public HealthController {
 public:
  bool isAggressive = true;
};

BOOST_DESCRIBE_STRUCT(AICombatController, (HealthController), (isAggressive))
HM_COMPONENT(AICombatController);

}  // namespace hm
