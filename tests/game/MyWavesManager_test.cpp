/*
 * Drives the four-wave fight of an arena through its start, damage-report, pause and reset calls,
 * and checks which enemies are active, whether the door is open and what the kill counter holds.
 * Each test builds its own Arena, whose scene wires the wave manager to a door, enemies, start
 * poses and lines, and keeps plain pointers to them for the checks. Tests then call the manager
 * directly and let time run. The pauses are sampled just before and just after they are due, so
 * the order and length of the waits matter as much as the calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameScenes.h"
#include "MyEnemyHealthRefill.h"
#include "MyOpenDoor.h"
#include "MyWavesManager.h"
#include "core/Engine.h"
#include "kits/controller/HealthController.h"
#include "media/AnimationPlayer.h"
#include "media/Audio.h"

namespace hollowmere {
namespace {

// An arena built as a scene: a door, waves of 2, 2, 3 and 1 enemies (hidden, each with
// a start pose and a health refill), the kill camera trigger, the stop cube and two lines.
struct Arena {
  hm::Engine engine;
  MyWavesManager* waves = nullptr;
  MyOpenDoor* door = nullptr;
  // Indexed by wave, then by enemy. poses uses the same indexes, except that wave 1's list is
  // shorter when poses are left out.
  std::vector<std::vector<hm::SceneObject*>> enemies;
  std::vector<std::vector<hm::Transform*>> poses;
  hm::SceneObject *killCamera = nullptr, *stopCube = nullptr;
  std::vector<hm::Transform*> lines, linesInit;

  // sizes needs four entries, one per wave, since the scene function reads sizes[0] to sizes[3]
  // unchecked. missingPoses shortens wave 1's pose list only.
  explicit Arena(std::vector<int> sizes = {2, 2, 3, 1}, int missingPoses = 0) {
    // The function copies the arguments but holds this, so an Arena must stay where it was
    // constructed. It also appends to enemies, poses and lines without clearing them, so running
    // it a second time would leave the first scene's pointers in front.
    engine.SetBuildList({{"arena", [=, this](hm::Engine& e) {
                            hm::SceneObject& d = e.CreateObject("door");
                            d.Add<hm::AnimationPlayer>().clips = {{"open"}, {"close"}};
                            door = &d.Add<MyOpenDoor>();
                            door->sfx = &d.Add<hm::AudioSource>();
                            door->blockObject = &e.CreateObject("block");
                            hm::SceneObject& m = e.CreateObject("waves");
                            waves = &m.Add<MyWavesManager>();
                            waves->openDoor = door;
                            std::vector<std::vector<hm::Ref<hm::SceneObject>>*> el{&waves->wave1, &waves->wave2,
                                                                                   &waves->wave3, &waves->wave4};
                            std::vector<std::vector<hm::Ref<hm::Transform>>*> pl{&waves->wave1Pos, &waves->wave2Pos,
                                                                                 &waves->wave3Pos, &waves->wave4Pos};
                            for (std::size_t n = 0; n < 4; ++n) {
                              enemies.emplace_back();
                              poses.emplace_back();
                              for (int i = 0; i < sizes[n]; ++i) {
                                hm::SceneObject& enemy = e.CreateObject("enemy" + std::to_string(n + 1) + std::to_string(i));
                                enemy.Hide();
                                enemy.Add<hm::AICombatController>();
                                enemy.Add<MyEnemyHealthRefill>();
                                el[n]->push_back(&enemy);
                                enemies[n].push_back(&enemy);
                                // The enemy is already in both lists here, so skipping leaves it
                                // without a pose. With 3 enemies and 2 missing, i = 1 and i = 2
                                // are skipped and one pose remains.
                                if (n == 0 && i >= sizes[0] - missingPoses) continue;
                                hm::SceneObject& pose = e.CreateObject("pose");
                                // Wave and enemy number go into the position, so a reset that
                                // mixed up waves or enemies would show. The third enemy of wave 3
                                // gets (2, 0, 2) and a turn of 20 degrees.
                                pose.GetTransform().SetPosition({float(n), 0, float(i)});
                                pose.GetTransform().SetRotation(hm::Quat::AngleAxis(10.0f * i, hm::Vec3::Up()));
                                pl[n]->push_back(&pose.GetTransform());
                                poses[n].push_back(&pose.GetTransform());
                              }
                            }
                            killCamera = &e.CreateObject("killCamera");
                            stopCube = &e.CreateObject("stopCube");
                            waves->triggerKillCamera = killCamera;
                            waves->stopCube = stopCube;
                            for (int i = 0; i < 2; ++i) {
                              hm::SceneObject& line = e.CreateObject("line");
                              hm::SceneObject& init = e.CreateObject("lineInit");
                              init.GetTransform().SetPosition({5, 1, float(i)});
                              waves->lines.push_back(&line.GetTransform());
                              waves->linesInit.push_back(&init.GetTransform());
                              lines.push_back(&line.GetTransform());
                              linesInit.push_back(&init.GetTransform());
                            }
                            return true;
                          }}});
    engine.LoadScene(0);
    engine.Frame();
  }

  // Which waves have their enemies active: "1100" etc. ('-' for a wave that is partly active).
  std::string Active() const {
    std::string s;
    for (const auto& wave : enemies) {
      int on = 0;
      for (auto* e : wave) on += e->IsActive();
      // Zero is tested first, so a wave with no enemies reads '0' and not '1', although its count
      // equals its size.
      s += on == 0 ? '0' : (on == int(wave.size()) ? '1' : '-');
    }
    return s;
  }
  void Seconds(double s) { engine.RunSeconds(s); }
};

TEST(Waves, TheDoorClosesAfterTheWaveTimeInGameTime) {
  Arena a;
  a.waves->StartWave1();
  EXPECT_EQ(a.Active(), "1000");
  EXPECT_TRUE(a.door->isDoorOpen);
  a.Seconds(2.9);
  EXPECT_TRUE(a.door->isDoorOpen);
  a.engine.SetTimeScale(0);
  // RunSeconds counts unscaled time: at scale 0 these ten seconds add nothing to the 2.9 already
  // waited, and the 0.2 below brings the total to 3.1.
  a.Seconds(10);
  EXPECT_TRUE(a.door->isDoorOpen) << "a paused game holds the closing";
  a.engine.SetTimeScale(1);
  a.Seconds(0.2);
  EXPECT_FALSE(a.door->isDoorOpen);
}

TEST(Waves, TheLastKillStartsTheNextWaveTwoSecondsLater) {
  Arena a;
  // Wave 2 starts at about 2 seconds, so a closing time of 4 puts its own closing at about 6, well
  // apart from wave 1's at about 3.
  a.waves->timeToCloseDoorWave2 = 4;
  a.waves->StartWave1();
  a.waves->Wave1TookDamage();
  EXPECT_EQ(a.waves->enemyKilled, 1);
  a.waves->Wave1TookDamage();
  // The second report equals the wave's size of 2, and the counter goes back to zero at once, not
  // when the pause ends.
  EXPECT_EQ(a.waves->enemyKilled, 0);
  a.Seconds(1.9);
  EXPECT_EQ(a.Active(), "1000");
  a.Seconds(0.2);  // t = 2.1: wave 2 started while wave 1's door is still open
  EXPECT_EQ(a.Active(), "0100");
  EXPECT_TRUE(a.door->isDoorOpen);
  a.Seconds(1);  // t = 3.1: wave 1's closing closes it during wave 2
  EXPECT_FALSE(a.door->isDoorOpen);
  a.Seconds(3);  // t = 6.1: wave 2's own closing found it closed
  EXPECT_FALSE(a.door->isDoorOpen);
  EXPECT_EQ(a.Active(), "0100");
}

TEST(Waves, TheCounterIsSharedAndOnlyEqualityEndsAWave) {
  {
    Arena a;  // a report during the pause counts toward the next wave, which ends one report early
    a.waves->StartWave1();
    a.waves->Wave1TookDamage();
    a.waves->Wave1TookDamage();
    a.Seconds(1);
    // Raises the zeroed counter to 1. Starting wave 2 does not clear it, so the single report
    // below makes 2, the size of wave 2.
    a.waves->Wave1TookDamage();
    a.Seconds(1.1);
    EXPECT_EQ(a.Active(), "0100");
    a.waves->Wave2TookDamage();
    a.Seconds(2.1);
    EXPECT_EQ(a.Active(), "0010") << "wave 2 of two enemies ended after one report of its own";
  }
  {
    Arena a;  // a count already above the size never equals it
    a.waves->enemyKilled = 5;
    a.waves->StartWave2();
    // The counter goes 6, 7, 8, 9 and so never equals 2.
    for (int i = 0; i < 4; ++i) a.waves->Wave2TookDamage();
    a.Seconds(5);
    EXPECT_EQ(a.Active(), "0100");
    EXPECT_EQ(a.waves->enemyKilled, 9);
  }
  {
    Arena a({2, 2, 0, 1});  // an empty wave still works the door and no report ends it
    a.waves->StartWave3();
    EXPECT_TRUE(a.door->isDoorOpen);
    // The report makes the counter 1, which does not equal the size of 0.
    a.waves->Wave3TookDamage();
    a.Seconds(5);
    EXPECT_FALSE(a.door->isDoorOpen);
    EXPECT_EQ(a.Active(), "0000");
  }
  {
    Arena a;  // wave 4 is the last: nothing follows it
    a.waves->StartWave4();
    a.Seconds(10);
    EXPECT_EQ(a.Active(), "0001");
  }
}

TEST(Waves, AResetPutsEverythingBackButPendingSequencesStillAct) {
  Arena a;
  a.waves->StartWave2();
  for (auto* e : a.enemies[1]) e->GetTransform().SetPosition({9, 9, 9});
  a.lines[0]->SetPosition({7, 7, 7});
  a.stopCube->Hide();
  a.waves->Wave2TookDamage();
  a.waves->Wave2TookDamage();  // the pause before wave 3 begins
  a.Seconds(1);
  // The finished wave left the counter at zero. This makes it 1, so the check after the reset
  // proves that the reset clears it.
  a.waves->Wave1TookDamage();
  a.waves->ResetWaves();
  EXPECT_EQ(a.Active(), "0000");
  EXPECT_EQ(a.waves->enemyKilled, 0);
  for (std::size_t n = 0; n < 4; ++n)
    for (std::size_t i = 0; i < a.enemies[n].size(); ++i) {
      EXPECT_EQ(a.enemies[n][i]->GetTransform().Position(), a.poses[n][i]->Position());
      EXPECT_EQ(a.enemies[n][i]->GetTransform().Rotation(), a.poses[n][i]->Rotation());
    }
  EXPECT_EQ(a.lines[0]->Position(), (hm::Vec3{5, 1, 0}));
  EXPECT_EQ(a.lines[1]->Position(), (hm::Vec3{5, 1, 1}));
  EXPECT_FALSE(a.killCamera->IsActive());
  EXPECT_TRUE(a.stopCube->IsActive());
  // One second of the pause passed before the reset, so this brings it to 2.1 and wave 3 starts.
  // The reset does not cancel sequences already waiting.
  a.Seconds(1.1);
  EXPECT_EQ(a.Active(), "0010") << "the pause still ends: wave 2 off (already), wave 3 on";

  // Enemies refill their health whenever a wave activates them.
  auto* ai = a.enemies[2][0]->Get<hm::AICombatController>();
  ai->TakeDamage(60);
  // Hides the damaged enemy first, so that StartWave3 activates it anew instead of finding it
  // active.
  a.waves->ResetWaves();
  a.waves->StartWave3();
  EXPECT_EQ(ai->Health(), ai->MaxHealth());
}

TEST(Waves, MissingStartPosesAreReportedAndLeaveTheirEnemyInPlace) {
  Arena a({3, 2, 3, 1}, 2);  // wave 1 has poses for its first enemy only
  a.waves->StartWave1();
  a.enemies[0][1]->GetTransform().SetPosition({4, 4, 4});
  // Errors are counted from here, so that anything logged while the arena was built or the wave
  // started does not matter.
  const std::size_t errorsBefore = a.engine.GetLog().ErrorCount();
  a.waves->ResetWaves();
  EXPECT_EQ(a.engine.GetLog().ErrorCount() - errorsBefore, 2u) << "one error per missing pose";
  EXPECT_EQ(a.enemies[0][1]->GetTransform().Position(), (hm::Vec3{4, 4, 4}));
  EXPECT_EQ(a.enemies[0][0]->GetTransform().Position(), a.poses[0][0]->Position());
  // Enemies without a pose are still hidden by the reset.
  EXPECT_EQ(a.Active(), "0000");

  const hm::ComponentType& type = *test::GameTypes().Find("MyWavesManager");
  std::vector<std::string> faults = type.CheckAuthoring(*a.waves);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0], "wave1Pos has 1 start poses for 3 enemies");
  a.waves->openDoor.reset();
  a.waves->linesInit.pop_back();
  faults = type.CheckAuthoring(*a.waves);
  // The pose fault remains, and two join it: the door reference is now empty, and two lines have
  // one start position between them.
  EXPECT_EQ(faults.size(), 3u);
}

}  // namespace
}  // namespace hollowmere
