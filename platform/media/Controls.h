// UI controls the player touches: buttons and sliders, with their event wiring,
// and the image that shows a sprite. Live as long as their scene objects.
#pragma once

#include <string>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Event.h"
#include "core/Assets.h"

namespace hm {

class Button : public Component {
 public:
  bool interactable = true;
  Event onClick;

  // The player's tap: runs the click wiring unless the button cannot be used now
  // (object not active, component disabled, or not interactable); false then.
  [[nodiscard]] bool Click();
  bool CanClick() const;

  // "button" while it can be clicked, else nothing.
  std::string Describe() const override;
};

BOOST_DESCRIBE_STRUCT(Button, (), (interactable, onClick, Click))
HM_COMPONENT(Button);

class Slider : public Component {
 public:
  float minValue = 0;
  float maxValue = 1;
  float value = 0;
  bool interactable = true;
  Event onValueChanged;

  // Set by code: clamped to the range, change wiring not run.
  void SetValue(float v);
  // The player's move: clamped, then the change wiring runs. Refused (false)
  // like a button's click when the slider cannot be used now.
  [[nodiscard]] bool Move(float v);
  bool CanMove() const;

  // "slider VALUE (MIN to MAX)", with ", locked" inside the brackets when it cannot be moved.
  std::string Describe() const override;

 protected:
  void OnCreate() override { SetValue(value); }  // a scene value outside the range is held at its ends
};

BOOST_DESCRIBE_STRUCT(Slider, (), (minValue, maxValue, value, interactable, onValueChanged, SetValue))
HM_COMPONENT(Slider);

class Image : public Component {
 public:
  Sprite sprite;
};

BOOST_DESCRIBE_STRUCT(Image, (), (sprite))
HM_COMPONENT(Image);

}  // namespace hm
