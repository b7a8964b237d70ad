// The player's input as every front gives it (scripts, the console, a recording, a
// page): the move stick, the look delta and the buttons. The controller kit reads it in
// its physics and frame steps. One per engine (`Input::Of(engine)`), made on first use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/Status.h"

namespace hm {

class Engine;

enum class Button : std::uint8_t { Jump, Attack, Throw };
inline constexpr std::size_t kButtonCount = 3;
// "jump", "attack", "throw".
std::string_view ButtonName(Button b);
// The button named so, or false for another word.
[[nodiscard]] bool ParseButton(std::string_view name, Button& out);

// The move stick: x to the right, y forward, both relative to the camera's heading.
struct StickPosition {
  float x = 0, y = 0;
  bool operator==(const StickPosition&) const = default;
};

// Degrees turned since the camera last took them: yaw to the right, pitch upwards.
struct LookDelta {
  float yaw = 0, pitch = 0;
};

class Input {
 public:
  explicit Input(Engine& engine) : engine_(&engine) {}
  // The largest look delta one line or message gives, in degrees; more is cut to it.
  static constexpr float kMaxLookYaw = 360;
  static constexpr float kMaxLookPitch = 180;

  // The engine's one input, made on first use.
  static Input& Of(Engine& engine);

  // Whether input is taken now: ok, or why not (the character is down, the game is paused, an
  // advert is on screen). Set by whoever assembles the engine; unset: always taken.
  std::function<Status()> refusal;

  // Each is ok when the input was taken, and says why it was refused otherwise.
  // Holds the stick at (x, y), each axis cut to -1..1; a value that is not a number is
  // refused and leaves the stick as it was.
  Status SetStick(float x, float y);
  // Lets go of the stick; never refused (a front letting go always may).
  void ReleaseStick();
  // Adds to the look delta, each axis cut to its maximum; NaN or an infinity is refused.
  Status Turn(float yawDegrees, float pitchDegrees);
  // A press: seen once, by the first TakePress of that button during the next frame; a
  // press nobody takes in that frame is gone after it (presses are edges, not holds).
  Status Press(Button b);

  StickPosition Stick() const { return stick_; }
  // The look delta gathered since the last call, which clears it.
  LookDelta TakeLook();
  // Whether the button was pressed for this frame and not yet taken; taking clears it.
  bool TakePress(Button b);
  bool Pending(Button b) const;
  // Forgets what was fed and not yet taken, and lets go of the stick: when the character
  // goes down, and when a scene loads.
  void Clear();

 private:
  Engine* engine_;
  StickPosition stick_;
  LookDelta look_;
  // Per button, the frame count when it was last pressed and not yet taken; -1: none.
  std::array<std::int64_t, kButtonCount> pressedAt_{-1, -1, -1};
};

}  // namespace hm
