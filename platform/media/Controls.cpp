/*
 * Gates the player's input on buttons and sliders: a control that is disabled, not interactable or
 * on an inactive object refuses it before a value changes or wiring runs.
 */
#include "media/Controls.h"

#include <algorithm>
#include <cmath>

#include "core/SceneObject.h"
#include "core/Text.h"

namespace hm {

bool Button::CanClick() const { return interactable && IsEnabled() && Object().IsActive(); }

std::string Button::Describe() const { return CanClick() ? "button" : ""; }

bool Button::Click() {
  if (!CanClick()) return false;
  onClick.Invoke();
  return true;
}

void Slider::SetValue(float v) {
  // std::clamp needs its low bound first, so a reversed range is put in order: from 10 to 0, a
  // value of 12 is held at 10.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  value = std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

bool Slider::CanMove() const { return interactable && IsEnabled() && Object().IsActive(); }

std::string Slider::Describe() const {
  return "slider " + FormatFloat(value) + " (" + FormatFloat(minValue) + " to " + FormatFloat(maxValue) +
         (CanMove() ? ")" : ", locked)");
}

bool Slider::Move(float v) {
  if (!CanMove()) return false;
  SetValue(v);
  onValueChanged.Invoke();
  return true;
}

}  // namespace hm
