// The HUD kit's pickup notification: a text and an icon shown after a delay for a
// display time. Reached through its own single instance, the first active one of the
// loaded scenes; lives with the HUD object of a scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/SceneObject.h"
#include "core/Assets.h"
#include "media/Controls.h"
#include "media/TextLabel.h"

namespace hm {

class Engine;

class PickupNotifier : public Component {
 public:
  Ref<SceneObject> panel;    // shown while a notification is displayed, may be empty
  Ref<TextLabel> textLabel;  // shows the text, may be empty
  Ref<Image> iconImage;      // shows the icon, may be empty

  // The notifier the game reaches, or nullptr when no HUD is present.
  static PickupNotifier* Instance(Engine& engine);

  // Shows `text` and `icon` after `delay` seconds of game time, for `displayTime`
  // seconds. A newer notification replaces one on screen or still waiting.
  void ShowNotification(const std::string& text, const Sprite& icon, float delay, float displayTime);

  bool IsDisplayed() const { return displayed_; }
  const std::string& DisplayedText() const { return text_; }
  const Sprite& DisplayedIcon() const { return icon_; }
  // The text of every notification that came on screen, oldest first (one replaced while
  // it waited never did).
  const std::vector<std::string>& Shown() const { return shown_; }
  // While displayed: pickup "text" with ICON.
  std::string Describe() const override;

 protected:
  void OnCreate() override;

 private:
  Sequence Run(std::uint64_t ticket, std::string text, Sprite icon, float delay, float displayTime);
  void Display(bool on);

  std::uint64_t ticket_ = 0;  // the notification whose sequence may still act
  bool displayed_ = false;
  std::string text_;
  Sprite icon_;
  std::vector<std::string> shown_;
};

BOOST_DESCRIBE_STRUCT(PickupNotifier, (), (panel, textLabel, iconImage, ShowNotification))
HM_COMPONENT(PickupNotifier);

}  // namespace hm
