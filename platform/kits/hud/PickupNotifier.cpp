/*
 * Runs one sequence per requested notification and lets only the newest act. ShowNotification
 * raises ticket_ and hands the new number to Run, which waits, displays, waits again and hides,
 * but stops after either wait once ticket_ has moved on.
 */
#include "kits/hud/PickupNotifier.h"

#include <cmath>
#include <cstdio>

#include "core/Engine.h"
#include "core/Text.h"
#include "kits/KitTrace.h"

namespace hm {

namespace {
// A negative or unreadable time counts as none.
double Seconds(float s) { return std::isfinite(s) && s > 0 ? s : 0.0; }


std::string Format(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}
}  // namespace

std::string PickupNotifier::Describe() const {
  if (!displayed_) return {};
  return "pickup " + QuoteText(text_) + (icon_ ? " with " + icon_.name : "");
}

PickupNotifier* PickupNotifier::Instance(Engine& engine) { return engine.FindFirst<PickupNotifier>(); }

void PickupNotifier::OnCreate() {
  if (SceneObject* p = panel.get()) p->Hide();
}

void PickupNotifier::ShowNotification(const std::string& text, const Sprite& icon, float delay, float displayTime) {
  TraceKit(GetEngine(), "hud", "pickup " + QuoteText(text) + " in " + Format(Seconds(delay)) + " s for " +
                                   Format(Seconds(displayTime)) + " s");
  StartSequence(Run(++ticket_, text, icon, delay, displayTime));
}

// Text and icon are taken by value, because the sequence outlives the references its caller was
// given.
Sequence PickupNotifier::Run(std::uint64_t ticket, std::string text, Sprite icon, float delay, float displayTime) {
  co_await WaitSeconds{Seconds(delay)};
  if (ticket != ticket_) co_return;  // a newer one took over
  text_ = std::move(text);
  icon_ = std::move(icon);
  Display(true);
  co_await WaitSeconds{Seconds(displayTime)};
  // A replaced notification must not hide its successor. If 2 is requested while 1 is on screen, 1
  // stays up until 2's delay ends and 2 overwrites it.
  if (ticket != ticket_) co_return;
  Display(false);
}

void PickupNotifier::Display(bool on) {
  displayed_ = on;
  if (on) {
    if (TextLabel* l = textLabel.get()) l->text = text_;
    if (Image* i = iconImage.get()) i->sprite = icon_;
    shown_.push_back(text_);
    TraceKit(GetEngine(), "hud", "pickup " + QuoteText(text_) + " shown" + (icon_ ? " with " + icon_.name : ""));
  } else {
    TraceKit(GetEngine(), "hud", "pickup " + QuoteText(text_) + " gone");
  }
  // Comes last, so the panel appears with its label and icon already set.
  if (SceneObject* p = panel.get()) p->SetShown(on);
}

}  // namespace hm
