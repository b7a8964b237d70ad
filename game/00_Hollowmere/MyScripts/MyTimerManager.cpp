#include "MyTimerManager.h"

#include <cmath>
#include <cstdio>

#include "Faults.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {

namespace {

// A float's integer part (floor or truncation already applied) as an int32, held at
// the ends of the range: a clock left running for years, or 1e30 set in a scene,
// must not overflow.
std::int32_t Saturate(float whole) {
  if (std::isnan(whole)) return 0;
  if (whole >= 2147483648.0f) return INT32_MAX;
  if (whole < -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(whole);
}

}  // namespace

void MyTimerManager::OnFirstFrame() { timerOn = true; }

void MyTimerManager::OnFrame() {
  if (!timerOn) return;
  if (timeLeft < 0) return;
  float step = static_cast<float>(GetEngine().FrameTime());
  if (isFastTime) step *= 0.5f;
  timeLeft += step;
  UpdateTimer(timeLeft);
}

void MyTimerManager::SetFastTime(bool value) { isFastTime = value; }

void MyTimerManager::StopTimer(bool value) { timerOn = value; }

MyTimerManager::Clock MyTimerManager::ClockOf(float currentTime) {
  const float shown = currentTime + 1;
  const std::int32_t minutes = Saturate(std::floor(shown / 60));
  const float rest = std::fmod(shown, 60.0f);
  return {minutes, std::isfinite(rest) ? Saturate(std::floor(rest)) : 0};
}

std::string MyTimerManager::ClockText(float currentTime) { return ClockText(ClockOf(currentTime)); }

std::string MyTimerManager::ClockText(Clock clock) {
  const auto [minutes, seconds] = clock;
  char text[32];
  std::snprintf(text, sizeof text, "%02d : %02d", static_cast<int>(minutes), static_cast<int>(seconds));
  return text;
}

std::int32_t MyTimerManager::WholeMinutes(float seconds) { return Saturate(std::trunc(seconds)) / 60; }

// The clock is written every frame, as the label may have been given another text,
// but worked out and formatted only when the second it shows may change.
void MyTimerManager::UpdateTimer(float currentTime) {
  hm::TextLabel* label = NEED_FIELD(timerText);
  if (!label) return;
  const float shown = currentTime + 1;
  if (!(shown >= shownFrom_ && shown < shownUntil_)) [[unlikely]] ShowClock(currentTime);
  if (label->text != shownText_) [[unlikely]] label->text = shownText_;
}

void MyTimerManager::ShowClock(float currentTime) {
  const Clock clock = ClockOf(currentTime);
  if (!shownClock_ || *shownClock_ != clock) {
    shownClock_ = clock;
    shownText_ = ClockText(clock);
  }
  // Every time in [whole, whole + 1) has the same seconds (the remainder is exact)
  // and, but in a minute's last second, where dividing by 60 may round up to the
  // next minute, the same minutes. Past 2^20 s a float's steps grow too coarse to
  // reason about; there the clock is worked out each frame.
  const float whole = std::floor(currentTime + 1);
  const bool lastSecond = std::fmod(whole + 1, 60.0f) == 0;
  shownFrom_ = whole;
  shownUntil_ = (lastSecond || !(whole < 1048576.0f)) ? whole : whole + 1;
}

void MyTimerManager::GameFinished() {
  auto& save = GetEngine().Save();
  bestTimeScore = save.ReadInt(keys::BestTimeScore, 999);
  const std::int32_t m = WholeMinutes(timeLeft);
  hm::TextLabel* label = NEED_FIELD(bestTimeText);
  if (m < bestTimeScore) {
    if (label) label->text = "Your Best Time: " + std::to_string(m) + " Minutes";
    save.WriteInt(keys::BestTimeScore, m);
  } else if (label) {
    label->text = "Your Best Time: " + std::to_string(bestTimeScore) + " Minutes";
  }
}

}  // namespace hollowmere
