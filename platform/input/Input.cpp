/*
 * Keeps the stick, the gathered look turn and the frame of each button's last press until the
 * game's steps read them. SetStick, Turn and Press ask `refusal` before they change anything, so
 * refused input leaves the state as it was. The stick holds until replaced or released, look turns
 * add up until TakeLook, and a press lapses by comparison with the engine's frame count, with no
 * clean-up step.
 */
#include "input/Input.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Engine.h"

namespace hm {

namespace {
// Indexed by the value of Button, so the order must match the enum's.
constexpr std::array<std::string_view, kButtonCount> kNames{"jump", "attack", "throw"};
}  // namespace

std::string_view ButtonName(Button b) { return kNames[static_cast<std::size_t>(b) % kButtonCount]; }

bool ParseButton(std::string_view name, Button& out) {
  for (std::size_t i = 0; i < kButtonCount; ++i)
    if (kNames[i] == name) {
      out = static_cast<Button>(i);
      return true;
    }
  return false;
}

Input& Input::Of(Engine& engine) {
  return engine.Scoped<Input>([](Engine& e) { return std::make_unique<Input>(e); });
}

Status Input::SetStick(float x, float y) {
  // Tested first because clamp lets NaN through; an infinity passes and is cut to -1 or 1.
  if (std::isnan(x) || std::isnan(y)) return Status::Fail("a stick axis must be a number from -1 to 1");
  if (refusal)
    if (Status taken = refusal(); !taken) return taken;
  stick_ = {std::clamp(x, -1.0f, 1.0f), std::clamp(y, -1.0f, 1.0f)};
  return {};
}

void Input::ReleaseStick() { stick_ = {}; }

Status Input::Turn(float yawDegrees, float pitchDegrees) {
  if (!std::isfinite(yawDegrees) || !std::isfinite(pitchDegrees))
    return Status::Fail("a look turn must be a finite number of degrees");
  if (refusal)
    if (Status taken = refusal(); !taken) return taken;
  yawDegrees = std::clamp(yawDegrees, -kMaxLookYaw, kMaxLookYaw);
  pitchDegrees = std::clamp(pitchDegrees, -kMaxLookPitch, kMaxLookPitch);
  // Gathered turns stay within the same bounds, so no sum of lines grows without end.
  look_.yaw = std::clamp(look_.yaw + yawDegrees, -kMaxLookYaw, kMaxLookYaw);
  // Turns of 150 and 100 leave 180, and a following -30 gives 150: what was cut off is not
  // remembered.
  look_.pitch = std::clamp(look_.pitch + pitchDegrees, -kMaxLookPitch, kMaxLookPitch);
  return {};
}

Status Input::Press(Button b) {
  if (refusal)
    if (Status taken = refusal(); !taken) return taken;
  // Pressed at frame count 10, it is pending at 10 and 11 and gone at 12; a second press before
  // then only renews the mark.
  pressedAt_[static_cast<std::size_t>(b) % kButtonCount] = engine_->FrameCount();
  return {};
}

LookDelta Input::TakeLook() {
  const LookDelta d = look_;
  look_ = {};
  return d;
}

bool Input::Pending(Button b) const {
  // The sign must be tested too: at frame count 0 the mark -1 would otherwise pass as a press.
  const std::int64_t at = pressedAt_[static_cast<std::size_t>(b) % kButtonCount];
  // Fed before frame at + 1 began, or during it: that frame is the one that sees it.
  return at >= 0 && engine_->FrameCount() <= at + 1;
}

bool Input::TakePress(Button b) {
  const bool pending = Pending(b);
  pressedAt_[static_cast<std::size_t>(b) % kButtonCount] = -1;
  return pending;
}

void Input::Clear() {
  stick_ = {};
  look_ = {};
  pressedAt_.fill(-1);
}

}  // namespace hm
