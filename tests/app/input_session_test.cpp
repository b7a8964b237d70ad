// The lines that feed the player's input (move, turn, press): what they hold and press,
// and when they are refused.
#include <gtest/gtest.h>

#include <vector>

#include "AllComponents.h"
#include "Session.h"
#include "SessionLine.h"
#include "core/Engine.h"
#include "input/Input.h"
#include "kits/ads/SimulatedAds.h"
#include "kits/controller/PlayerController.h"
#include "runtime/Runtime.h"

namespace hollowmere {
namespace {

// Notes the stick as every physics step sees it.
class StickWatch : public hm::Component {
 public:
  std::vector<hm::StickPosition> seen;

 protected:
  // Reads the stick inside the step itself, because move lets go of it before Run returns and a
  // look afterwards would find it centred.
  void OnPhysicsStep() override { seen.push_back(hm::Input::Of(GetEngine()).Stick()); }
};

struct Game {
  hm::Engine engine;
  // Built from engine, so it must be declared after it; members are destroyed in reverse order,
  // which ends the session first.
  Session session{engine, AllComponents()};
  hm::PlayerController* player = nullptr;
  StickWatch* watch = nullptr;
  int deaths = 0;

  Game() {
    hm::InstallHeadlessKits(engine);
    hm::SceneObject& o = engine.CreateObject("hero");
    o.id = "hero";
    player = &o.Add<hm::PlayerController>();
    // The handler holds this, so a Game must stay where it was built.
    player->onDead.Add([this] { ++deaths; });
    watch = &o.Add<StickWatch>();
  }
  Session::Result Run(const std::string& line) { return RunLine(session, line); }
};

TEST(InputLines, MoveHoldsTheStickForItsTimeCutToItsRangeThenLetsGo) {
  Game g;
  ASSERT_TRUE(g.Run("move 3 -0.5 0.1").ok);  // three frames at 30 fps: five physics steps
  ASSERT_EQ(g.watch->seen.size(), 5u);
  // Each axis is cut by itself: 3 becomes 1 while -0.5 stays, so the direction is not kept by
  // scaling.
  for (const hm::StickPosition& s : g.watch->seen) EXPECT_EQ(s, (hm::StickPosition{1, -0.5f}));
  EXPECT_EQ(hm::Input::Of(g.engine).Stick(), hm::StickPosition{});

  ASSERT_TRUE(g.Run("turn 1e300 -20").ok);
  const hm::LookDelta d = hm::Input::Of(g.engine).TakeLook();
  EXPECT_EQ(d.yaw, hm::Input::kMaxLookYaw);
  EXPECT_EQ(d.pitch, -20);
  ASSERT_TRUE(g.Run("press jump").ok);
  EXPECT_TRUE(hm::Input::Of(g.engine).Pending(hm::Button::Jump));
}

TEST(InputLines, BadWordsAreRefusedWhenTheLineIsRead) {
  // No Session takes part: a time of zero or less, a word that is no finite number, an unknown
  // button and a wrong count of words all fail in ParseLine, before anything can move.
  for (const char* line : {"move 0 1", "move 0 1 0", "move 0 1 -2", "move a 1 1", "move 0 nan 1", "turn 10",
                           "turn inf 0", "press", "press kick", "press jump attack"}) {
    EXPECT_FALSE(ParseLine(line, 1)) << line;
  }
}

TEST(InputLines, InputIsRefusedWhilePausedInAnAdvertOrDown) {
  Game g;
  auto& ads = g.engine.InstalledKit<hm::SimulatedAds>();
  struct Case {
    const char* why;
    // leave undoes enter, so each row meets one reason for refusal alone and the press after it
    // can succeed. An ASSERT inside leave ends only that lambda; the press then shows whether the
    // state really went.
    std::function<void()> enter, leave;
  } cases[] = {
      {"the game is paused", [&] { g.engine.SetTimeScale(0); }, [&] { g.engine.SetTimeScale(1); }},
      {"an advert is on screen",
       [&] {
         ads.SetInterstitialReady(true);
         ads.ShowInterstitial([] {});
       },
       [&] { ASSERT_TRUE(g.Run("ads close").ok); }},
      {"the character is down", [&] { g.player->Fall(); }, [&] { g.player->ChangeHealth(100); }},
  };
  for (const Case& c : cases) {
    c.enter();
    for (const char* line : {"move 0 1 0.1", "turn 5 0", "press attack"}) {
      const Session::Result r = g.Run(line);
      EXPECT_FALSE(r.ok) << line;
      EXPECT_NE(r.message.find(c.why), std::string::npos) << line << ": " << r.message;
    }
    c.leave();
    EXPECT_TRUE(g.Run("press attack").ok) << c.why;
  }
}

TEST(InputLines, FallingIsOneDeathWhateverComesAfterUntilTheRevive) {
  Game g;
  int damaged = 0;
  g.player->onReceiveDamage.Add([&] { ++damaged; });
  g.player->Fall();
  // Once fallen, a second Fall and 30 points of damage change nothing: onDead has run once and
  // onReceiveDamage not at all.
  g.player->Fall();
  g.player->TakeDamage(30);
  EXPECT_TRUE(g.player->IsFallen());
  EXPECT_EQ(g.deaths, 1);
  EXPECT_EQ(damaged, 0);
  ASSERT_TRUE(g.Run("call hero PlayerController.ChangeHealth 100").ok);  // the revive
  EXPECT_FALSE(g.player->IsFallen());
  // A second death is counted only because ChangeHealth cleared the fallen state.
  ASSERT_TRUE(g.Run("call hero PlayerController.Fall").ok);
  EXPECT_EQ(g.deaths, 2);
}

}  // namespace
}  // namespace hollowmere
