// A fight played frame by frame: the character running round a ring of pillars and
// shooting, four enemies chasing it, winding up and striking, arrows in flight. Each
// frame is one fixed step; the dynamics engine's own step is timed apart from the rest
// of the frame, in the same frames, so the counters pair what the controller kit, the
// physics world around that step and the engine's frame cost with what the step costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include "AllComponents.h"
#include "core/Engine.h"
#include "kits/controller/AIFighter.h"
#include "kits/controller/AIHeadTrack.h"
#include "kits/controller/CharacterAttack.h"
#include "kits/controller/HealthController.h"
#include "kits/controller/ItemManager.h"
#include "kits/controller/PlayerController.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "runtime/Runtime.h"
#include "scene/BuildList.h"

namespace {

using Clock = std::chrono::steady_clock;

// Adds the time of every step of the dynamics engine itself to `seconds`: what the world
// does around it (feeding poses in, taking them back, testing the trigger volumes) is not
// that step, and counts with the rest of the frame.
void WatchStep(hm::PhysicsWorld& world, Clock::time_point& start, double& seconds) {
  world.SetEngineStepWatch([&start, &seconds](bool before) {
    if (before) start = Clock::now();
    else seconds += std::chrono::duration<double>(Clock::now() - start).count();
  });
}

struct Fight {
  hm::Engine engine;
  Clock::time_point stepStart;
  double stepSeconds = 0;
  hm::SceneObject* hero = nullptr;
  hm::HealthController* heroHealth = nullptr;
  hm::RigidBody* heroBody = nullptr;
  hm::CharacterAttack* attack = nullptr;
  std::vector<hm::AICombatController*> enemies;
  double angle = 0;

  static hm::Collider& Shape(hm::SceneObject& o, const char* shape, hm::Vec3 size, float radius = 0.4f,
                             float height = 1.8f) {
    auto& c = o.Add<hm::Collider>();
    c.shape = shape;
    c.size = size;
    c.radius = radius;
    c.height = height;
    return c;
  }

  Fight() {
    // The dynamics engine's own step is timed apart; everything else in the frame is the rest.
    WatchStep(hm::PhysicsWorld::Of(engine), stepStart, stepSeconds);

    auto& floor = engine.CreateObject("floor");
    floor.GetTransform().SetPosition({0, -0.5f, 0});
    Shape(floor, "box", {60, 1, 60});
    for (int i = 0; i < 6; ++i) {
      auto& pillar = engine.CreateObject("pillar" + std::to_string(i));
      const float a = static_cast<float>(i) * 1.0472f;
      pillar.GetTransform().SetPosition({9 * std::sin(a), 1.5f, 9 * std::cos(a)});
      Shape(pillar, "box", {1, 3, 1});
    }
    hero = &engine.CreateObject("hero");
    hero->GetTransform().SetPosition({0, 0, 6});
    // A plain health controller: this bench runs the character, not the locomotion.
    heroHealth = &hero->Add<hm::HealthController>();
    heroHealth->maxHealth = heroHealth->currentHealth = 1e6f;
    Shape(*hero, "capsule", {}).center = {0, 0.9f, 0};
    heroBody = &hero->Add<hm::RigidBody>();
    heroBody->mass = 70;
    heroBody->freezeRotation = true;
    auto& items = hero->Add<hm::ItemManager>();
    items.items = {"Bow"};
    attack = &hero->Add<hm::CharacterAttack>();
    for (int i = 0; i < 4; ++i) {
      auto& o = engine.CreateObject("enemy" + std::to_string(i));
      const float a = static_cast<float>(i) * 1.5708f + 0.5f;
      o.GetTransform().SetPosition({14 * std::sin(a), 0, 14 * std::cos(a)});
      auto& h = o.Add<hm::AICombatController>();
      h.maxHealth = h.currentHealth = 400;
      Shape(o, "capsule", {}).center = {0, 0.9f, 0};
      auto& body = o.Add<hm::RigidBody>();
      body.mass = 60;
      body.freezeRotation = true;
      o.Add<hm::AIHeadTrack>().SetMainLookTarget(&hero->GetTransform());
      o.Add<hm::AIFighter>().sightRange = 40;
      enemies.push_back(&h);
    }
    engine.RunFrames(1);
  }

  // The character runs round the ring, facing ahead, and shoots whenever the bow is ready;
  // whoever is down is up again at once, so the fight never ends.
  void Frame() {
    const float dt = static_cast<float>(engine.FixedStep());
    angle += 0.6 * dt;
    const hm::Vec3 at = hero->GetTransform().Position();
    const hm::Vec3 goal{6 * static_cast<float>(std::sin(angle)), 0, 6 * static_cast<float>(std::cos(angle))};
    hm::Vec3 run{goal.x - at.x, 0, goal.z - at.z};
    if (run.Length() > 1e-3f) run = run.Normalized() * 5.0f;
    const hm::Vec3 v = heroBody->Velocity();
    heroBody->AddForce(hm::Vec3{run.x - v.x, 0, run.z - v.z} * 0.5f, hm::ForceMode::VelocityChange);
    if (run.Length() > 1e-3f)
      hero->GetTransform().SetRotation(hm::Quat::AngleAxis(std::atan2(run.x, run.z) * 57.29578f, hm::Vec3::Up()));
    if (attack->IsReady()) static_cast<void>(attack->Attack());  // taken: it is ready
    for (auto* e : enemies)
      if (e->IsDead()) e->ChangeHealth(e->MaxHealth());
    if (heroHealth->IsDead()) heroHealth->ChangeHealth(heroHealth->MaxHealth());
    engine.Frame(engine.FixedStep());
  }
};

void BM_FightFrameOverStep(benchmark::State& state) {
  Fight fight;
  for (int i = 0; i < 200; ++i) fight.Frame();  // the enemies have closed in
  fight.stepSeconds = 0;
  double frameSeconds = 0;
  std::int64_t frames = 0;
  std::size_t inFlight = 0, chasing = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    fight.Frame();
    frameSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    ++frames;
    inFlight += fight.attack->InFlight().size();
    for (auto* e : fight.enemies)
      if (e->Object().Get<hm::AIFighter>()->GetState() != hm::AIFighter::State::AtPost) ++chasing;
  }
  const double step = fight.stepSeconds / static_cast<double>(frames);
  const double rest = frameSeconds / static_cast<double>(frames) - step;
  state.counters["step_ns"] = step * 1e9;
  state.counters["kit_ns"] = rest * 1e9;
  state.counters["ratio"] = step > 0 ? rest / step : 0;
  state.counters["arrows"] = static_cast<double>(inFlight) / static_cast<double>(frames);
  state.counters["enemies_busy"] = static_cast<double>(chasing) / static_cast<double>(frames);
}
BENCHMARK(BM_FightFrameOverStep)->Iterations(10000);

// The same in the shipped level, its game components and all: the chosen character inside
// the arena door, shooting as it runs to and fro, wave 3's four enemies at it. Everyone is
// given health enough that nobody falls, so the waves never move on.
struct ArenaFight {
  std::unique_ptr<hm::Engine> engine = hm::MakeEngine({});
  Clock::time_point stepStart;
  double stepSeconds = 0;
  hm::SceneObject* hero = nullptr;
  hm::RigidBody* heroBody = nullptr;
  hm::CharacterAttack* attack = nullptr;
  std::vector<hm::AIFighter*> enemies;
  hm::Vec3 home;
  double angle = 0;

  ArenaFight() {
    WatchStep(hm::PhysicsWorld::Of(*engine), stepStart, stepSeconds);
    std::vector<hm::SceneError> errors;
    engine->SetBuildList(hm::MakeBuildList(HM_BENCH_CONTENT, hollowmere::AllComponents(), errors));
    engine->LoadScene(1);
    engine->RunFrames(2);
    auto* player = hm::PlayerController::Playing(*engine);
    const hm::SceneObject* inside = engine->FindById("arenaInside");
    if (!player || !inside) return;
    hero = &player->Object();
    player->ChangeMaxHealth(1e9f);
    player->ChangeHealth(1e9f);
    home = inside->GetTransform().Position();
    hero->GetTransform().SetPosition(home);
    heroBody = hero->Get<hm::RigidBody>();
    attack = hero->Get<hm::CharacterAttack>();
    if (auto* items = hero->Get<hm::ItemManager>()) static_cast<void>(items->Equip("Bow"));
    for (const char* id : {"wave3a", "wave3b", "wave3c", "wave3d"}) {
      hm::SceneObject* o = engine->FindById(id);
      if (!o) continue;
      o->Show();
      if (auto* h = o->Get<hm::AICombatController>()) {
        h->ChangeMaxHealth(1e9f);
        h->ChangeHealth(1e9f);
      }
      if (auto* f = o->Get<hm::AIFighter>()) enemies.push_back(f);
    }
    engine->RunFrames(1);
  }

  void Frame() {
    if (hero && heroBody) {
      const float dt = static_cast<float>(engine->FixedStep());
      angle += 0.8 * dt;
      const hm::Vec3 at = hero->GetTransform().Position();
      const hm::Vec3 goal = home + hm::Vec3{3 * static_cast<float>(std::sin(angle)), 0, 0};
      hm::Vec3 run{goal.x - at.x, 0, goal.z - at.z};
      if (run.Length() > 1e-3f) run = run.Normalized() * 4.0f;
      const hm::Vec3 v = heroBody->Velocity();
      heroBody->AddForce(hm::Vec3{run.x - v.x, 0, run.z - v.z} * 0.5f, hm::ForceMode::VelocityChange);
    }
    if (attack && attack->IsReady()) static_cast<void>(attack->Attack());
    engine->Frame(engine->FixedStep());
  }
};

void BM_ArenaFightFrameOverStep(benchmark::State& state) {
  ArenaFight fight;
  if (!fight.hero || fight.enemies.size() != 4) {
    state.SkipWithError("the shipped level has no arena with wave 3's four enemies");
    return;
  }
  for (int i = 0; i < 200; ++i) fight.Frame();
  fight.stepSeconds = 0;
  double frameSeconds = 0;
  std::int64_t frames = 0;
  std::size_t inFlight = 0, busy = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    fight.Frame();
    frameSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    ++frames;
    inFlight += fight.attack ? fight.attack->InFlight().size() : 0;
    for (auto* e : fight.enemies)
      if (e->GetState() != hm::AIFighter::State::AtPost) ++busy;
  }
  const double step = fight.stepSeconds / static_cast<double>(frames);
  const double rest = frameSeconds / static_cast<double>(frames) - step;
  state.counters["step_ns"] = step * 1e9;
  state.counters["kit_game_ns"] = rest * 1e9;
  state.counters["ratio"] = step > 0 ? rest / step : 0;
  state.counters["arrows"] = static_cast<double>(inFlight) / static_cast<double>(frames);
  state.counters["enemies_busy"] = static_cast<double>(busy) / static_cast<double>(frames);
}
BENCHMARK(BM_ArenaFightFrameOverStep)->Iterations(10000);

}  // namespace
