#include "MyLEaderBoard.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "Faults.h"
#include "SaveKeys.h"
#include "core/Engine.h"
#include "kits/services/GameServices.h"

namespace hollowmere {

namespace {
constexpr const char* kLeaderboard = "BestScore";
constexpr float kSubmitDelay = 0.1f;
constexpr float kShowDelay = 0.2f;
// The seconds a float names, as the decimal it is written as: 0.1f widened as it is
// lies past 0.1 and would end its wait a frame late.
double Seconds(float delay) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, delay);
  if (ec != std::errc()) return delay;
  *end = '\0';
  return std::strtod(text, nullptr);
}
}  // namespace

hm::GameServices* MyLEaderBoard::Services() const { return GetEngine().FindKit<hm::GameServices>(); }

void MyLEaderBoard::ReloadBest() { bestScore = GetEngine().Save().ReadInt(keys::Cups, 0); }

void MyLEaderBoard::OnFirstFrame() {
  ReloadBest();
  if (hm::TextLabel* label = NEED_FIELD(bestScore_Tmp)) label->text = "Best:" + std::to_string(bestScore);
  GameServicesInit();
}

void MyLEaderBoard::GameServicesInit() {
  if (hm::GameServices* services = Services(); services && !services->IsSignedIn()) services->SignIn(nullptr);
  SubmitScore();  // does not wait for the sign-in
}

void MyLEaderBoard::SubmitScore() {
  ReloadBest();
  StartSequence(SubmitScoreCorot(kSubmitDelay));
}

void MyLEaderBoard::ShowLeaderboard() {
  ReloadBest();
  StartSequence(SubmitScoreCorot(kSubmitDelay));
  StartSequence(ShowLeaderboardCorot(kShowDelay));
}

hm::Sequence MyLEaderBoard::SubmitScoreCorot(float delay) {
  co_await hm::WaitRealSeconds{Seconds(delay)};
  // The value at this moment: a later tap may have reloaded it meanwhile.
  if (hm::GameServices* services = Services())
    services->SubmitScore(static_cast<std::int64_t>(bestScore), kLeaderboard, nullptr);
}

hm::Sequence MyLEaderBoard::ShowLeaderboardCorot(float delay) {
  co_await hm::WaitRealSeconds{Seconds(delay)};
  if (hm::GameServices* services = Services()) services->ShowLeaderboards();
}

}  // namespace hollowmere
