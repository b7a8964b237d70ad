// The shipped level played by input, through the engine's frame loop: walking to each
// checkpoint, a closed door in the way, a jump onto the table, a fall that kills, the camera
// following, and `walk to` refusing what it cannot do.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

#include "AllComponents.h"
#include "Session.h"
#include "SessionLine.h"
#include "core/Engine.h"
#include "kits/controller/PlayerController.h"
#include "kits/controller/ThirdPersonCamera.h"
#include "media/Animator.h"
#include "physics/RigidBody.h"
#include "runtime/Runtime.h"
#include "scene/BuildList.h"
#include "scene/ObjectCopy.h"

namespace hollowmere {
namespace {

// The level with the first character, a frame after its load.
struct Level {
  std::unique_ptr<hm::Engine> engine = hm::MakeEngine(hm::RuntimeOptions{});
  std::unique_ptr<Session> session;
  hm::PlayerController* knight = nullptr;

  Level() {
    hm::InstallObjectCopier(*engine, AllComponents());
    std::vector<hm::SceneError> errors;
    engine->SetBuildList(hm::MakeBuildList(std::string(HM_SOURCE_DIR) + "/content", AllComponents(), errors));
    EXPECT_TRUE(errors.empty()) << errors[0].ToString();
    engine->LoadScene(1);
    engine->RunFrames(2);
    session = std::make_unique<Session>(*engine, AllComponents());
    knight = hm::PlayerController::Playing(*engine);
    if (!knight || knight->Object().id != "knight") throw std::runtime_error("the knight is not in play");
  }
  // Deaths as the level counted them: each runs the character's kill entry, which plays "Die".
  int Deaths() const {
    const auto* played = Session::History(*knight->Object().Get<hm::Animator>());
    return played ? static_cast<int>(std::count(played->begin(), played->end(), "Die")) : -1;
  }
  void Ok(const std::string& line) {
    const Session::Result r = RunLine(*session, line);
    ASSERT_TRUE(r.ok) << line << ": " << r.message;
  }
  Session::Result Run(const std::string& line) { return RunLine(*session, line); }
  hm::Vec3 Feet() const { return knight->Feet(); }
};

TEST(Walking, EachCheckpointIsReachedOnFootAndPaysOnce) {
  Level l;
  const struct {
    const char* line;
    int coins, cups;
  } steps[] = {
      {"walk to checkpoint1", 10, 1}, {"walk to checkpoint2", 30, 2}, {"walk to checkpoint3", 60, 3},
      {"walk to checkpoint4", 100, 4}, {"walk to arenaLever", 100, 4},  // opens the arena door
      {"walk to checkpoint5", 150, 5},
  };
  for (const auto& s : steps) {
    l.Ok(s.line);
    l.Ok("expect save Coins " + std::to_string(s.coins));
    l.Ok("expect save Cups " + std::to_string(s.cups));
  }
  EXPECT_GT(l.Feet().z, 99.0f);
  EXPECT_EQ(l.Deaths(), 0);
  // Standing on a checkpoint pays nothing more; walking back over one pays nothing either.
  l.Ok("seconds 2");
  l.Ok("expect save Coins 150");
}

TEST(Walking, WalkToGoesRoundWhatStandsInTheWay) {
  Level l;
  // A wall 4 wide across the straight way to the first checkpoint, and a crate behind it.
  for (const auto& [name, at, size] : {std::tuple{"wall", hm::Vec3{0, 1, 6}, hm::Vec3{4, 2, 0.5f}},
                                       std::tuple{"crate", hm::Vec3{0.5f, 0.5f, 12}, hm::Vec3{1, 1, 1}}}) {
    hm::SceneObject& o = l.engine->CreateObject(name);
    o.GetTransform().SetPosition(at);
    o.Add<hm::Collider>().size = size;
  }
  l.Ok("walk to checkpoint1 10");
  l.Ok("expect save Cups 1");
  EXPECT_GT(l.Feet().z, 19.0f);
}

TEST(Walking, AClosedDoorBlocksTheWayUntilTheLeverOpensIt) {
  Level l;
  l.Ok("walk to checkpoint4");
  // Looking for a way round, the character goes along the door and the walls either side,
  // and finds none (the lever beside the door is out of play for this part).
  hm::SceneObject& lever = *l.engine->FindById("arenaLever");
  lever.Hide();
  Session::Result r = l.Run("walk to arenaInside");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("blocked on the way to 'arenaInside'"), std::string::npos) << r.message;
  EXPECT_LT(l.Feet().z, 89.8f);  // before the door's face, never through it
  lever.Show();
  l.Ok("walk to arenaLever");
  l.Ok("walk to arenaInside");
  // The door closed behind: there is no way back.
  r = l.Run("walk to checkpoint4 5");
  EXPECT_FALSE(r.ok);
  EXPECT_GT(l.Feet().z, 90.2f);
}

TEST(Walking, AJumpLandsOnTheTableAndAWalkDoesNot) {
  Level l;
  l.Ok("walk to plate1Pickup");
  l.Ok("seconds 0.5");
  l.Ok("move 0 0.5 0.7");  // into the table's side: it stays on the floor
  EXPECT_NEAR(l.Feet().y, 0, 0.05f);
  EXPECT_LT(l.Feet().z, 9.5f);
  l.Ok("move 0 -0.5 0.4");
  l.Ok("seconds 0.5");
  l.Ok("press jump");
  l.Ok("move 0 0.5 0.9");
  l.Ok("seconds 1");
  EXPECT_NEAR(l.Feet().y, 1, 0.05f) << "on the table top";
  EXPECT_TRUE(l.knight->IsGrounded());

  // Frames until the feet come down through `height`, at most two seconds of them.
  const auto until = [&](auto holds) {
    for (int i = 0; i < 60 && !holds(); ++i) l.engine->Frame();
    return holds();
  };
  const auto peak = [&](int frames) {
    float top = l.Feet().y;
    for (int i = 0; i < frames; ++i, l.engine->Frame()) top = std::max(top, l.Feet().y);
    return top;
  };
  // Pressed just before landing, the jump is kept and taken on the ground.
  l.Ok("press jump");
  ASSERT_TRUE(until([&] { return l.knight->GetActivity() == hm::Activity::InTheAir; }));
  ASSERT_TRUE(until([&] { return l.knight->Feet().y < 1.25f && !l.knight->IsGrounded(); }));
  l.Ok("press jump");
  EXPECT_GT(peak(45), 1.9f) << "a second jump from the landing";
  // Pressed just after the top of a jump, long before landing: no jump in the air, none on landing.
  ASSERT_TRUE(until([&] { return l.knight->IsGrounded(); }));
  l.Ok("press jump");
  l.Ok("frames 12");
  l.Ok("press jump");
  EXPECT_LT(peak(60), 2.5f) << "one jump, not two";
  l.Ok("seconds 1");
  EXPECT_NEAR(l.Feet().y, 1, 0.05f);
  EXPECT_TRUE(l.knight->IsGrounded());
}

TEST(Walking, AFallIsOneDeathAndNothingReachesTheCharacterUntilTheRevive) {
  Level l;
  l.Ok("ads ready");
  l.Ok("walk to checkpoint2");
  l.Ok("move 0 1 1.2");  // onto the bridge
  l.Ok("move 1 0 1");    // and off its side
  l.Ok("seconds 1");
  EXPECT_EQ(l.Deaths(), 1);
  EXPECT_TRUE(l.knight->IsFallen());
  l.Ok("expect ads shown 1");
  l.Ok("ads close");
  for (const char* line : {"move 0 1 1", "press jump", "walk to checkpoint3"}) {
    const Session::Result r = l.Run(line);
    EXPECT_FALSE(r.ok) << line;
    EXPECT_NE(r.message.find("the character is down"), std::string::npos) << r.message;
  }
  l.Ok("call knight PlayerController.TakeDamage 10");
  l.Ok("seconds 2");  // still falling through the kill zone and below the level: still one death
  EXPECT_EQ(l.Deaths(), 1);
  l.Ok("click reviveButton");
  l.Ok("frames 2");
  EXPECT_NEAR(l.Feet().z, 40, 0.05f);
  EXPECT_FALSE(l.knight->IsFallen());

  // Off the far ground's side, with no kill zone below: below the level is a death too.
  l.Ok("walk to checkpoint3");
  l.Ok("move -1 0 2");
  l.Ok("seconds 5");
  EXPECT_EQ(l.Deaths(), 2);
}

TEST(Walking, TheCameraFollowsTurnsWithTheSensitivityAndKeepsOutOfWalls) {
  Level l;
  const auto* camera = l.engine->FindFirst<hm::ThirdPersonCamera>();
  ASSERT_TRUE(camera);
  // Behind and above the character, looking down on it at the pitch it starts with.
  l.Ok("expect near mainCamera 0 2.71 -3.38 0.02");
  l.Ok("call touchCamera TouchCameraControl.SetSensitivity 2");
  l.Ok("turn 45 0");
  l.Ok("frames 1");
  EXPECT_NEAR(camera->Yaw(), 90, 1e-3f);
  l.Ok("turn -90 0");
  l.Ok("frames 1");
  EXPECT_NEAR(camera->Yaw(), 270, 1e-3f);  // the stick now walks along -x
  l.Ok("move 0 1 0.5");
  EXPECT_LT(l.Feet().x, -1.0f);
  l.Ok("move 0 -1 0.5");

  // At the closed door, looking back the way it came: the wall behind pulls the camera in.
  l.Ok("call touchCamera TouchCameraControl.SetSensitivity 1");
  l.Ok("walk to checkpoint4");
  l.Ok("turn 90 0");  // facing +z again
  l.Ok("frames 1");
  l.Ok("move 0 1 3");
  l.Ok("turn 180 0");
  l.Ok("frames 1");
  const hm::Vec3 at = camera->GetTransform().Position();
  EXPECT_LT(at.z, 89.75f) << "the camera stays this side of the wall";
  EXPECT_NE(l.Run("look mainCamera").output.find("by a wall"), std::string::npos);

  // The first-person view sits at the head.
  for (int i = 0; i < 4; ++i) l.Ok("click cameraButton");
  l.Ok("frames 1");
  EXPECT_NE(l.Run("look mainCamera").output.find("\"viewFirstPerson\", facing 180, at the head"), std::string::npos)
      << l.Run("look mainCamera").output;
  EXPECT_NEAR(camera->GetTransform().Position().y, l.Feet().y + 1.65f, 0.05f);
}

// The boss gate fires once: it hides itself as it raises the boss, so `walk to` it still
// arrives, and stepping back and forth over its line in the fight leaves a fallen boss down.
TEST(Walking, TheBossGateFiresOnceAndAFallenBossStaysDown) {
  Level l;
  l.Ok("call gameManager MyGameMAnager.MovePlayerToPostion finishLine");
  l.Ok("frames 1");
  l.Ok("call boss AICombatController.TakeDamage 1000");  // down at its post: it chases no one
  l.Ok("move -1 0 0.6");                                 // off the boss's line
  l.Ok("walk to bossGate");
  l.Ok("expect hidden bossGate");
  l.Ok("expect shown bossBarPanel");
  l.Ok("expect field boss AICombatController.currentHealth 700.0");
  l.Ok("call boss AICombatController.TakeDamage 1000");
  l.Ok("move 0 1 0.5");
  EXPECT_GT(l.Feet().z, 121.0f);  // beyond the gate's line...
  l.Ok("move 0 -1 0.8");
  EXPECT_LT(l.Feet().z, 120.0f);  // ...and back into it
  l.Ok("expect field boss AICombatController.currentHealth 0.0");
  l.Ok("expect field bossBar Slider.value 700.0");
}

TEST(Walking, WalkToRefusesWhatItCannotReach) {
  Level l;
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"walk to nowhere", "no object with id 'nowhere'"},
      {"walk to killCamera", "cannot be walked to"},
      {"walk to finishLine 2", "did not reach 'finishLine' in 2.0 s"},
  };
  for (const auto& c : cases) {
    const Session::Result r = l.Run(c.line);
    EXPECT_FALSE(r.ok) << c.line;
    EXPECT_NE(r.message.find(c.message), std::string::npos) << c.line << ": " << r.message;
  }
  for (const char* line : {"walk checkpoint1", "walk to", "walk to checkpoint1 0", "walk to a b c"})
    EXPECT_FALSE(ParseLine(line, 1)) << line;
  l.Ok("click pauseButton");
  const Session::Result r = l.Run("walk to checkpoint1");
  EXPECT_NE(r.message.find("the game is paused"), std::string::npos) << r.message;
}

}  // namespace
}  // namespace hollowmere
