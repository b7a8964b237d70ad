/*
 * Each change to health works out a wanted value and passes it to Apply, which clamps it, sets or
 * clears dead_ and runs onDead. NaN is dropped first, since a clamp would let it through.
 */
#include "kits/controller/HealthController.h"

#include <algorithm>
#include <cmath>

#include "core/Text.h"
#include "kits/controller/FightRoster.h"

namespace hm {

void HealthController::OnCreate() {
  if (!(maxHealth >= 0)) maxHealth = 0;  // also NaN
  currentHealth = std::isnan(currentHealth) ? 0.0f : std::clamp(currentHealth, 0.0f, maxHealth);
  dead_ = currentHealth <= 0;  // a scene may place a fallen one: it does not die again
}

void HealthController::OnEnable() { FightRoster::Of(GetEngine()).Enlist(*this); }
void HealthController::OnDisable() { FightRoster::Of(GetEngine()).Leave(*this); }

std::string HealthController::Describe() const {
  return "health " + FormatFloat(currentHealth) + " of " + FormatFloat(maxHealth) + (dead_ ? ", fallen" : "");
}

void HealthController::ChangeMaxHealth(float value) {
  if (std::isnan(value)) return;
  maxHealth = std::max(value, 0.0f);
  // A lower maximum pulls the health down with it: 80 of 100 becomes 50 of 50, and a maximum of 0
  // kills.
  Apply(currentHealth);
}

void HealthController::ChangeHealth(float value) {
  if (std::isnan(value)) return;
  Apply(value);
}

void HealthController::AddHealth(float amount) {
  if (std::isnan(amount)) return;
  Apply(currentHealth + amount);
}

void HealthController::TakeDamage(float damage) {
  if (dead_ || std::isnan(damage)) return;
  Apply(currentHealth - std::max(damage, 0.0f));
  // On a killing blow onDead has already run inside Apply.
  onReceiveDamage.Invoke();
}

void HealthController::Apply(float value) {
  currentHealth = std::clamp(value, 0.0f, maxHealth);
  if (currentHealth > 0) {
    // Any health above 0 revives, without an event.
    dead_ = false;
  } else if (!dead_) {
    dead_ = true;  // before the event: wiring that deals more damage must not die twice
    onDead.Invoke();
  }
}

}  // namespace hm
