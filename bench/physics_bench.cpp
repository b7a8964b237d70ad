// Cost of one physics step, with every body awake and with every body asleep: in the
// shipped level, and in a built arena of a floor, walls and many characters, plates and
// chairs, to see how the cost grows with the number of bodies.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "AllComponents.h"
#include "core/Engine.h"
#include "physics/PhysicsWorld.h"
#include "runtime/Runtime.h"
#include "scene/BuildList.h"
#include "physics/RigidBody.h"

namespace {

// The shipped level (build index 1), loaded and left to settle.
struct ShippedLevel {
  // Owns the bodies that the pointers below refer to, so it has to outlive every use of them.
  std::unique_ptr<hm::Engine> engine = hm::MakeEngine({});
  std::vector<hm::RigidBody*> bodies;

  // Loads the scene, simulates five seconds, and only then collects the bodies, so the list
  // reflects the settled level. Bodies on inactive objects are left out.
  ShippedLevel() {
    std::vector<hm::SceneError> errors;
    engine->SetBuildList(hm::MakeBuildList(HM_BENCH_CONTENT, hollowmere::AllComponents(), errors));
    engine->LoadScene(1);
    engine->RunSeconds(5);
    engine->ForEachObject([&](hm::SceneObject& o) {
      if (auto* b = o.Get<hm::RigidBody>(); b && o.IsActive()) bodies.push_back(b);
    });
  }
};

void BM_LevelPhysicsStepAwake(benchmark::State& state) {
  ShippedLevel level;
  hm::PhysicsWorld& world = hm::PhysicsWorld::Of(*level.engine);
  for (auto _ : state) {
    // Waking belongs inside the loop because a body at rest may fall asleep again during a step.
    // Its cost is therefore part of the measured time.
    for (hm::RigidBody* b : level.bodies) b->WakeUp();
    world.Step(0.02f);
  }
  state.counters["bodies"] = static_cast<double>(world.BodyCount());
  state.counters["awake"] = static_cast<double>(world.AwakeCount());
}
BENCHMARK(BM_LevelPhysicsStepAwake);

void BM_LevelPhysicsStepAsleep(benchmark::State& state) {
  ShippedLevel level;
  hm::PhysicsWorld& world = hm::PhysicsWorld::Of(*level.engine);
  for (hm::RigidBody* b : level.bodies) b->Sleep();
  // One step outside the timed loop absorbs whatever the first step after the Sleep calls costs.
  world.Step(0.02f);
  for (auto _ : state) world.Step(0.02f);
  state.counters["bodies"] = static_cast<double>(world.BodyCount());
  state.counters["awake"] = static_cast<double>(world.AwakeCount());
}
BENCHMARK(BM_LevelPhysicsStepAsleep);

struct Arena {
  hm::Engine engine;
  std::vector<hm::RigidBody*> bodies;

  // Adds a collider but no rigid body, and does not enter `bodies`, so the benchmarks neither wake
  // it nor put it to sleep.
  void Static(hm::Vec3 at, hm::Vec3 size) {
    hm::SceneObject& o = engine.CreateObject("wall");
    o.GetTransform().SetPosition(at);
    o.Add<hm::Collider>().size = size;
  }
  // Records the new body for the later wake and sleep passes, and returns it so that the caller
  // can set its mass. Boxes pass zero for radius and height, and capsules pass an empty size.
  hm::RigidBody& Body(hm::Vec3 at, const char* shape, hm::Vec3 size, float radius, float height) {
    hm::SceneObject& o = engine.CreateObject("body");
    o.GetTransform().SetPosition(at);
    hm::Collider& c = o.Add<hm::Collider>();
    c.shape = shape;
    c.size = size;
    c.radius = radius;
    c.height = height;
    hm::RigidBody& b = o.Add<hm::RigidBody>();
    bodies.push_back(&b);
    return b;
  }

  // `characters` capsules standing on the floor, and plates and chairs stacked on a table.
  explicit Arena(int characters) {
    // Centred at -0.5 and 1 thick, the floor has its top at y = 0. The walls, centred at 2 and 4
    // high, stand on it.
    Static({0, -0.5f, 0}, {60, 1, 60});
    for (float side : {-30.0f, 30.0f}) {
      Static({side, 2, 0}, {1, 4, 60});
      Static({0, 2, side}, {60, 4, 1});
    }
    Static({10, 0.4f, 10}, {4, 0.8f, 2});  // the table
    for (int i = 0; i < characters; ++i) {
      // Rows of twelve, 3 apart in x and 4 apart in z. Character 17 is in column 5 of row 1, at x
      // = -5, z = -16.
      hm::RigidBody& b = Body({-20.0f + 3.0f * (i % 12), 1.0f, -20.0f + 4.0f * (i / 12)}, "capsule", {}, 0.4f, 2);
      b.freezeRotation = true;
      b.mass = 70;
    }
    // The table top is at 0.8 and a plate's underside at 0.825, so plates start just above it. At
    // 0.6 apart and 0.5 wide they do not overlap.
    for (int i = 0; i < 6; ++i) Body({8.5f + 0.6f * i, 0.85f, 10}, "box", {0.5f, 0.05f, 0.5f}, 0, 0).mass = 0.3f;
    for (int i = 0; i < 4; ++i) Body({8.5f + 1.0f * i, 1.4f, 10.5f}, "box", {0.5f, 1, 0.5f}, 0, 0).mass = 4;
    // Settle: everything lands and falls asleep.
    hm::PhysicsWorld& world = hm::PhysicsWorld::Of(engine);
    // At least 11 frames run before an awake count of zero can end the loop, so a zero at the very
    // start does not cut settling short. The cap of 1000 ends it if something never sleeps.
    for (int i = 0; i < 1000 && !(i > 10 && world.AwakeCount() == 0); ++i) engine.Frame(engine.FixedStep());
  }
};

void BM_PhysicsStepAwake(benchmark::State& state) {
  Arena arena(static_cast<int>(state.range(0)));
  hm::PhysicsWorld& world = hm::PhysicsWorld::Of(arena.engine);
  for (auto _ : state) {
    for (hm::RigidBody* b : arena.bodies) b->WakeUp();
    world.Step(0.02f);
  }
  state.counters["bodies"] = static_cast<double>(world.BodyCount());
  state.counters["awake"] = static_cast<double>(world.AwakeCount());
}
// The argument is the number of characters. Six plates and four chairs are added to it, giving 11,
// 27 and 70 moving bodies.
BENCHMARK(BM_PhysicsStepAwake)->Arg(1)->Arg(17)->Arg(60);

void BM_PhysicsStepAsleep(benchmark::State& state) {
  Arena arena(static_cast<int>(state.range(0)));
  hm::PhysicsWorld& world = hm::PhysicsWorld::Of(arena.engine);
  for (hm::RigidBody* b : arena.bodies) b->Sleep();
  world.Step(0.02f);
  for (auto _ : state) world.Step(0.02f);
  state.counters["bodies"] = static_cast<double>(world.BodyCount());
  state.counters["awake"] = static_cast<double>(world.AwakeCount());
}
BENCHMARK(BM_PhysicsStepAsleep)->Arg(1)->Arg(17)->Arg(60);

}  // namespace
