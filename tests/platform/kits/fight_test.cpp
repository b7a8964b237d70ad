/*
 * Plays out whole fights through the engine's frame loop: sword, bow and throw on the character's
 * side, and the chasing, striking enemy on the other. Each test builds an Arena, places enemies
 * and walls, starts an attack or lets the enemy act, then runs game time and reads health, states
 * and trace lines. Physics, health and the attack timers all advance in those frames, so the waits
 * between the checks are part of what is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "kits/KitTrace.h"
#include "kits/controller/AIFighter.h"
#include "kits/controller/AIHeadTrack.h"
#include "kits/controller/CharacterAttack.h"
#include "kits/controller/FightRoster.h"
#include "input/Input.h"
#include "kits/controller/HealthController.h"
#include "kits/controller/InputButtons.h"
#include "kits/controller/ItemManager.h"
#include "kits/controller/PlayerController.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"

namespace hm {
namespace {

// A floor, a character facing +z at the origin with a sword and a bow, and enemies and
// walls placed by each test. Every kit trace line is kept.
struct Arena {
  Engine engine;
  std::vector<std::string> trace;
  SceneObject* hero = nullptr;
  PlayerController* heroHealth = nullptr;
  CharacterAttack* attack = nullptr;
  ItemManager* items = nullptr;

  Arena() {
    // The sink keeps this Arena's address, so an Arena must stay where it was built for as long as
    // its engine runs.
    KitTrace::Of(engine).sink = [this](const std::string& line) { trace.push_back(line); };
    SceneObject& floor = engine.CreateObject("floor");
    // The box is 1 thick and centred on its position, so its top lies at y = 0, the height at
    // which the characters stand.
    floor.GetTransform().SetPosition({0, -0.5f, 0});
    Collider& c = floor.Add<Collider>();
    c.size = {80, 1, 80};
    hero = &engine.CreateObject("hero");
    heroHealth = &hero->Add<PlayerController>();
    items = &hero->Add<ItemManager>();
    // Nothing is equipped here, and an attack then swings the sword; a test of the bow has to
    // equip it first.
    items->items = {"Bow", "Sword"};
    attack = &hero->Add<CharacterAttack>();
  }

  // An enemy standing at `at` (on its feet), facing -z, with a capsule body.
  AICombatController& Enemy(const std::string& name, Vec3 at, bool fights = false) {
    SceneObject& o = engine.CreateObject(name);
    o.id = name;
    o.GetTransform().SetPosition(at);
    o.GetTransform().SetRotation(Quat::AngleAxis(180, Vec3::Up()));
    auto& health = o.Add<AICombatController>();
    Collider& c = o.Add<Collider>();
    c.shape = "capsule";
    // Half of the 1.8 height puts the capsule's lower end at the object's position, which is why
    // `at` means the feet.
    c.center = {0, 0.9f, 0};
    c.radius = 0.4f;
    c.height = 1.8f;
    auto& body = o.Add<RigidBody>();
    body.mass = 60;
    body.freezeRotation = true;
    // Without `fights` the enemy is only a target with health and a body: it has no AIFighter, so
    // it neither chases nor strikes.
    if (fights) {
      o.Add<AIHeadTrack>().SetMainLookTarget(&hero->GetTransform());
      o.Add<AIFighter>();
    }
    return health;
  }

  SceneObject& Wall(const std::string& name, Vec3 at, Vec3 size) {
    SceneObject& o = engine.CreateObject(name);
    o.id = name;
    o.GetTransform().SetPosition(at);
    o.Add<Collider>().size = size;
    return o;
  }

  void Seconds(double s) {
    // Adding 0.5 rounds to the nearest whole step, so a quotient just under 5 still runs 5 frames.
    // A time shorter than half a step runs none.
    const int steps = static_cast<int>(s / engine.FixedStep() + 0.5);
    for (int i = 0; i < steps; ++i) engine.Frame(engine.FixedStep());
  }
  // Looks for the whole line, exactly as written, among all lines since the Arena was built. A
  // miss adds every kept line as a failure of its own, so use this only for lines that must be
  // there, never to show that one is absent.
  bool Traced(const std::string& line) const {
    const bool found = std::find(trace.begin(), trace.end(), line) != trace.end();
    if (!found)
      for (const auto& l : trace) ADD_FAILURE() << "trace: " << l;
    return found;
  }
};

TEST(CharacterAttack, ASwordSwingHitsEachOneInItsArcOnceAndNobodyElse) {
  Arena a;
  auto& front = a.Enemy("front", {0, 0, 1.8f});
  auto& aside = a.Enemy("aside", {1.8f, 0, 1.2f});  // about 56 degrees off: inside the 120-degree arc
  auto& behind = a.Enemy("behind", {0, 0, -1.5f});
  auto& far = a.Enemy("far", {0, 0, 4.5f});
  auto& walled = a.Enemy("walled", {-1.6f, 0, 1.6f});
  // The pillar's centre is halfway between the hero and "walled", which stands 45 degrees off and
  // so within the arc. The pillar, not the angle, is what spares it.
  a.Wall("pillar", {-0.8f, 1, 0.8f}, {0.3f, 2, 0.3f});
  int frontHits = 0;
  front.onReceiveDamage.Add([&] { ++frontHits; });
  a.Seconds(0.1);

  ASSERT_TRUE(a.attack->Attack());
  EXPECT_FALSE(a.attack->Attack()) << "a swing under way refuses the next one";
  EXPECT_TRUE(a.Traced("[controller] hero cannot attack: still swinging"));
  a.Seconds(0.1);
  EXPECT_FLOAT_EQ(front.Health(), 100) << "the blow lands part-way through the swing";
  a.Seconds(0.4);
  EXPECT_FALSE(a.attack->IsSwinging());
  EXPECT_EQ(frontHits, 1) << "one hit per swing, though the swing lasts many steps";
  EXPECT_FLOAT_EQ(front.Health(), 50);
  EXPECT_FLOAT_EQ(aside.Health(), 50);
  EXPECT_FLOAT_EQ(behind.Health(), 100);
  EXPECT_FLOAT_EQ(far.Health(), 100);
  EXPECT_FLOAT_EQ(walled.Health(), 100) << "not through the pillar";

  ASSERT_TRUE(a.attack->Attack());
  // The second blow takes the remaining 50, which brings the health to 0 and the enemy down.
  a.Seconds(0.5);
  EXPECT_TRUE(front.IsDead());
  EXPECT_TRUE(a.Traced("[controller] hero's sword hits \"front\" for 50.0"));
}

TEST(CharacterAttack, AnArrowHitsTheFirstThingOnItsWayAndStopsAtAWall) {
  Arena a;
  ASSERT_TRUE(a.items->Equip("Bow"));
  EXPECT_FALSE(a.items->Equip("Axe")) << "only what it carries";
  // Both enemies stand on the hero's line of fire, 4 apart, so an arrow that went on through the
  // first would reach the second.
  auto& near = a.Enemy("near", {0, 0, 10});
  auto& behindNear = a.Enemy("behindNear", {0, 0, 14});
  a.Seconds(0.1);
  ASSERT_TRUE(a.attack->Attack());
  EXPECT_FALSE(a.attack->Attack()) << "the bow reloads between arrows";
  a.Seconds(1);
  EXPECT_FLOAT_EQ(near.Health(), 65);
  EXPECT_FLOAT_EQ(behindNear.Health(), 100) << "an arrow stops in the first one it hits";
  EXPECT_TRUE(a.attack->InFlight().empty());

  // A wall thinner than the stretch an arrow flies in one step still stops it.
  a.Wall("wall", {0, 1, 5}, {4, 3, 0.05f});
  a.Seconds(0.1);
  ASSERT_TRUE(a.attack->Attack());
  a.Seconds(1);
  // This is still the 65 left by the first arrow, 100 - 35; the wall stands at z = 5, before the
  // enemy at z = 10.
  EXPECT_FLOAT_EQ(near.Health(), 65);
  EXPECT_TRUE(a.Traced("[controller] hero's arrow stops at \"wall\""));

  // With nothing on its way it flies its range and falls.
  a.hero->GetTransform().SetRotation(Quat::AngleAxis(90, Vec3::Up()));
  a.Seconds(0.7);
  ASSERT_TRUE(a.attack->Attack());
  // Two checks bracket the flight: the arrow is still in the air after half a second and gone
  // after two seconds in all.
  a.Seconds(0.5);
  EXPECT_EQ(a.attack->InFlight().size(), 1u);
  a.Seconds(1.5);
  EXPECT_TRUE(a.attack->InFlight().empty());
  EXPECT_TRUE(a.Traced("[controller] hero's arrow falls spent"));
}

TEST(CharacterAttack, AReadiedThrowFliesInAnArcAndHurtsWhomItHits) {
  Arena a;
  auto& close = a.Enemy("close", {0, 0, 2});
  auto& target = a.Enemy("target", {0, 0, 8});
  a.Seconds(0.1);
  a.attack->SetThrowReady(true);
  ASSERT_TRUE(a.attack->Attack());
  a.Seconds(2);
  EXPECT_FLOAT_EQ(close.Health(), 100) << "it flies over the one close by";
  // The throw does 60 damage, against 50 for the sword and 35 for an arrow.
  EXPECT_FLOAT_EQ(target.Health(), 40);
  a.attack->SetThrowReady(false);
  ASSERT_TRUE(a.attack->Attack());
  a.Seconds(0.5);
  EXPECT_FLOAT_EQ(close.Health(), 50) << "put away, attack swings the sword again";
}

TEST(CharacterAttack, ACharacterDownOrAGamePausedDoesNotAttack) {
  Arena a;
  auto& front = a.Enemy("front", {0, 0, 1.8f});
  a.Seconds(0.1);
  a.engine.SetTimeScale(0);
  EXPECT_FALSE(a.attack->Attack());
  EXPECT_TRUE(a.Traced("[controller] hero cannot attack: the game is paused"));
  // The clock has to run again before the next attempt, or the pause could be the reason for the
  // refusal instead of the fall.
  a.engine.SetTimeScale(1);
  a.heroHealth->TakeDamage(1000);
  EXPECT_FALSE(a.attack->Attack());
  EXPECT_TRUE(a.Traced("[controller] hero cannot attack: down"));
  // Time runs on after both refusals to show that neither left a blow behind to land later.
  a.Seconds(1);
  EXPECT_FLOAT_EQ(front.Health(), 100);
}

TEST(CharacterAttack, TheSteeredCharacterTakesTheInputsPressesFromAHudButton) {
  Arena a;
  auto& front = a.Enemy("front", {0, 0, 1.8f});
  auto& hud = a.engine.CreateObject("hud").Add<InputButtons>();
  a.Seconds(0.1);
  hud.Attack();
  a.Seconds(0.5);
  EXPECT_FLOAT_EQ(front.Health(), 50);
  hud.Throw();
  // This is a single fixed step: the press is taken in the very next frame.
  a.Seconds(0.02);
  EXPECT_TRUE(a.attack->throwReady) << "with nothing wired, the throw button readies the throw itself";

  Input::Of(a.engine).refusal = [] { return Status::Fail("the game is paused"); };
  hud.Attack();
  a.Seconds(0.5);
  EXPECT_FLOAT_EQ(front.Health(), 50) << "a refused press never reaches the attack";
}

TEST(AIFighter, ChasesItsTargetOnTheGroundAndStrikesAfterAWindUpWithACoolDown) {
  Arena a;
  auto& enemy = a.Enemy("grunt", {0, 0, 8}, true);
  // Get's result is dereferenced unchecked, which is right only for an enemy made with `fights`
  // true.
  auto& fighter = *enemy.Object().Get<AIFighter>();
  a.Seconds(0.2);
  EXPECT_EQ(fighter.GetState(), AIFighter::State::Chasing);
  a.Seconds(1.6);
  const Vec3 p = enemy.GetTransform().Position();
  EXPECT_LT(p.z, 2.5f) << "it ran to the character";
  EXPECT_NEAR(p.y, 0, 0.05f) << "on the ground";
  EXPECT_FLOAT_EQ(a.heroHealth->Health(), 100) << "not before the wind-up is over";
  a.Seconds(1);
  EXPECT_FLOAT_EQ(a.heroHealth->Health(), 80);
  EXPECT_TRUE(a.Traced("[controller] grunt winds up at \"hero\""));
  EXPECT_TRUE(a.Traced("[controller] grunt strikes \"hero\" for 20.0"));
  // One blow per wind-up and cool-down: within 4 more seconds at most 2 more.
  a.Seconds(4);
  EXPECT_GE(a.heroHealth->Health(), 20);
  // The first blow left 80, so at least one more of 20 must have landed by now: 80 - 20 = 60.
  EXPECT_LE(a.heroHealth->Health(), 60);
}

TEST(AIFighter, ABlowIsDodgedByLeavingItsReachDuringTheWindUp) {
  Arena a;
  auto& enemy = a.Enemy("grunt", {0, 0, 2}, true);
  auto& fighter = *enemy.Object().Get<AIFighter>();
  // Steps one frame at a time so that the test goes on as soon as the wind-up shows, with its
  // whole length still ahead. The bound of 100 steps keeps a fighter that never winds up from
  // hanging the test; the assertion after it tells the two endings apart.
  for (int i = 0; i < 100 && fighter.GetState() != AIFighter::State::WindingUp; ++i) a.Seconds(0.02);
  ASSERT_EQ(fighter.GetState(), AIFighter::State::WindingUp);
  a.hero->GetTransform().SetPosition({0, 0, -3});  // a step back, out of its reach
  a.Seconds(0.7);
  EXPECT_FLOAT_EQ(a.heroHealth->Health(), 100);
  EXPECT_TRUE(a.Traced("[controller] grunt misses \"hero\""));
}

TEST(AIFighter, StandsWhenOutOfSightNotAggressiveHiddenOrDown) {
  struct Case {
    const char* what;
    Vec3 at;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*act)(AICombatController&);
  };
  const Case cases[] = {
      {"out of sight", {0, 0, 20}, [](AICombatController&) {}},
      {"not aggressive", {0, 0, 6}, [](AICombatController& c) { c.isAggressive = false; }},
      {"hidden", {0, 0, 6}, [](AICombatController& c) { c.Object().Hide(); }},
      {"down", {0, 0, 6}, [](AICombatController& c) { c.TakeDamage(500); }},
  };
  for (const Case& c : cases) {
    Arena a;
    auto& enemy = a.Enemy("grunt", c.at, true);
    a.Seconds(0.5);  // chasing, unless out of sight
    c.act(enemy);
    a.Seconds(0.5);  // it slows to a stand
    // The position is taken only after the half second of slowing down, so the last of the chase
    // does not count as movement.
    const Vec3 before = enemy.GetTransform().Position();
    a.Seconds(3);
    const Vec3 moved = enemy.GetTransform().Position() - before;
    // Height is left out, so only movement over the ground counts.
    EXPECT_LT(Vec3(moved.x, 0, moved.z).Length(), 0.01f) << c.what;
    EXPECT_FLOAT_EQ(a.heroHealth->Health(), 100) << c.what;
  }
}

TEST(AIFighter, GivesUpABlowOnATargetThatFallsAndStartsAfreshAfterTheRevive) {
  Arena a;
  auto& enemy = a.Enemy("grunt", {0, 0, 2}, true);
  auto& fighter = *enemy.Object().Get<AIFighter>();
  for (int i = 0; i < 100 && fighter.GetState() != AIFighter::State::WindingUp; ++i) a.Seconds(0.02);
  ASSERT_EQ(fighter.GetState(), AIFighter::State::WindingUp);
  a.heroHealth->TakeDamage(100);  // down by another hand
  // Two steps are enough for the fighter to notice that its target is down and leave the wind-up.
  a.Seconds(0.04);
  EXPECT_NE(fighter.GetState(), AIFighter::State::WindingUp);
  a.Seconds(2);
  EXPECT_LT(Distance(enemy.GetTransform().Position(), fighter.Post()), 0.35f) << "back at its post";
  // The revive gives back the full 100, so any blow shows up as a lower number.
  a.heroHealth->ChangeHealth(100);  // revived where it fell, within its reach
  a.Seconds(0.5);
  EXPECT_FLOAT_EQ(a.heroHealth->Health(), 100) << "no blow carried over the revive: a fresh wind-up takes its whole time";
  // This makes 0.7 seconds since the revive, and one blow has landed: 100 - 20 = 80. The wind-up
  // must therefore end between 0.5 and 0.7 seconds, and a change to its length has to keep to that
  // or change both waits.
  a.Seconds(0.2);
  EXPECT_FLOAT_EQ(a.heroHealth->Health(), 80);
}

TEST(AIFighter, OneNeverShownDescribesItselfAtItsPost) {
  Engine engine;
  SceneObject& o = engine.CreateObject("waiting");
  // Hidden before its components are added, and no frame is run, so Describe has to answer without
  // any update having come first.
  o.Hide();
  o.Add<AICombatController>();
  o.Add<AIHeadTrack>();
  const auto& fighter = o.Add<AIFighter>();
  EXPECT_EQ(fighter.Describe(), "at its post, facing 0");
}

TEST(AIFighter, SteersRoundAWallBetweenItAndItsTarget) {
  Arena a;
  auto& enemy = a.Enemy("grunt", {0, 0, 9}, true);
  a.Wall("wall", {0, 1, 5}, {3, 2, 0.5f});
  a.Seconds(8);
  // The wall spans z from 4.75 to 5.25 and x from -1.5 to 1.5, across the straight line between
  // the two. A position below 4.5 is therefore beyond its far face, reached by going round.
  EXPECT_LT(enemy.GetTransform().Position().z, 4.5f) << "it got past the wall";
  EXPECT_LT(a.heroHealth->Health(), 100) << "and reached the character";
}

}  // namespace
}  // namespace hm
