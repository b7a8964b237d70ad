// The best-score leaderboard: posts the best checkpoint ever reached ("Cups") to the
// `BestScore` leaderboard on its first frame and whenever the leaderboard control is
// used, and then opens the leaderboards screen. Waits run in real time, so a paused
// game posts too; every use starts its own pair of waits and none is cancelled.
#pragma once

#include <cstdint>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Sequence.h"
#include "media/TextLabel.h"

namespace hm {
class GameServices;
}

namespace hollowmere {

class MyLEaderBoard : public hm::Component {
 public:
  std::int32_t bestScore = 0;  // reloaded from "Cups" before every submission
  hm::Ref<hm::TextLabel> bestScore_Tmp;

  void ShowLeaderboard();  // the leaderboard control

 protected:
  void OnFirstFrame() override;

 private:
  void GameServicesInit();
  void SubmitScore();
  hm::Sequence SubmitScoreCorot(float delay);
  hm::Sequence ShowLeaderboardCorot(float delay);
  void ReloadBest();
  hm::GameServices* Services() const;
};

BOOST_DESCRIBE_STRUCT(MyLEaderBoard, (), (bestScore, bestScore_Tmp, ShowLeaderboard))
HM_COMPONENT(MyLEaderBoard);

}  // namespace hollowmere
