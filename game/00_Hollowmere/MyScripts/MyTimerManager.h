// The run timer: a clock label counting up in minutes and seconds from the first
// frame, and the best whole-minute run kept in the save store. One per level scene;
// lives with it. SetFastTime, StopTimer and GameFinished come from the scene's wiring.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "media/TextLabel.h"

namespace hollowmere {

class MyTimerManager : public hm::Component {
 public:
  float timeLeft = 0;                     // seconds of the run so far; counts up despite its name
  bool timerOn = false;                   // the clock advances only while true
  hm::Ref<hm::TextLabel> timerText;       // "mm : ss", one second ahead of timeLeft
  bool isFastTime = false;                // the clock advances at half the frame time
  std::int32_t bestTimeScore = 999;       // whole minutes, as read by the last GameFinished
  hm::Ref<hm::TextLabel> bestTimeText;    // "Your Best Time: n Minutes"

  void SetFastTime(bool value);
  void StopTimer(bool value);  // false stops the clock, true lets it run again
  // Compares the run's whole minutes with the stored best, saves a better one, shows the best.
  void GameFinished();

  // The clock label's text for `currentTime` seconds, minutes held at the top of the
  // 32-bit range for times too long to count.
  static std::string ClockText(float currentTime);
  // Whole minutes and seconds shown for `currentTime`.
  using Clock = std::pair<std::int32_t, std::int32_t>;
  static Clock ClockOf(float currentTime);
  static std::string ClockText(Clock clock);
  // The whole minutes of `seconds`, its fraction dropped, held within the 32-bit range.
  static std::int32_t WholeMinutes(float seconds);

 protected:
  void OnFirstFrame() override;
  void OnFrame() override;

 private:
  void UpdateTimer(float currentTime);
  // Works out and formats the clock for `currentTime`, and for how long it holds.
  [[gnu::noinline]] void ShowClock(float currentTime);

  std::optional<Clock> shownClock_;  // the clock the label text below was made for
  std::string shownText_;
  // Shown times (the run's time plus one) with that same clock, from and short of:
  // empty until the clock is first worked out.
  float shownFrom_ = 0, shownUntil_ = 0;
};

BOOST_DESCRIBE_STRUCT(MyTimerManager, (),
                      (timeLeft, timerOn, timerText, isFastTime, bestTimeScore, bestTimeText, SetFastTime, StopTimer,
                       GameFinished))
HM_COMPONENT(MyTimerManager);

}  // namespace hollowmere
