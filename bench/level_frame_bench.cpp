// A frame of the shipped level against a bare physics world holding the same bodies,
// stepped at the same fixed step, in one run: what the level adds to what its physics
// costs. Each iteration of either is exactly one fixed step.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "AllComponents.h"
#include "core/Engine.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "runtime/Runtime.h"
#include "scene/BuildList.h"

namespace {

// The shipped level (build index 1), loaded and played for five seconds, so that what
// falls has landed and the run timer is running.
struct Level {
  std::unique_ptr<hm::Engine> engine = hm::MakeEngine({});

  Level() {
    std::vector<hm::SceneError> errors;
    engine->SetBuildList(hm::MakeBuildList(HM_BENCH_CONTENT, hollowmere::AllComponents(), errors));
    engine->LoadScene(1);
    engine->RunSeconds(5);
  }
};

// The level's active colliders and rigid bodies as they stand, in a world of their own:
// the same shapes, masses, poses, velocities, sleep and gravity, and nothing else.
struct BareWorld {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  static btCollisionShape* Shape(const hm::Collider& c, std::vector<std::unique_ptr<btCollisionShape>>& into) {
    hm::Collider::Shape kind = hm::Collider::Shape::Box;
    (void)c.ParseShape(kind);
    const float r = std::max(c.radius, 1e-4f);
    if (kind == hm::Collider::Shape::Sphere) into.push_back(std::make_unique<btSphereShape>(r));
    else if (kind == hm::Collider::Shape::Capsule)
      into.push_back(std::make_unique<btCapsuleShape>(r, std::max(0.0f, c.height - 2 * r)));
    else
      into.push_back(std::make_unique<btBoxShape>(btVector3(c.size.x, c.size.y, c.size.z) * 0.5f));
    return into.back().get();
  }

  explicit BareWorld(hm::Engine& engine) {
    const hm::Vec3 g = hm::PhysicsWorld::Of(engine).Gravity();
    world.setGravity(btVector3(g.x, g.y, g.z));
    world.setForceUpdateAllAabbs(false);
    engine.ForEachObject([&](hm::SceneObject& o) {
      if (!o.IsActive()) return;
      const hm::Collider* c = o.Get<hm::Collider>();
      const hm::RigidBody* rb = o.Get<hm::RigidBody>();
      if (!c && !rb) return;
      btCollisionShape* shape = c ? Shape(*c, shapes) : (shapes.push_back(std::make_unique<btSphereShape>(0.5f)),
                                                         shapes.back().get());
      const bool dynamic = rb && !rb->kinematic;
      const float mass = dynamic ? rb->EffectiveMass() : 0.0f;
      btVector3 inertia(0, 0, 0);
      if (dynamic) shape->calculateLocalInertia(mass, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
      info.m_friction = c ? c->friction : 0.5f;
      info.m_restitution = 0;
      auto body = std::make_unique<btRigidBody>(info);
      const hm::Vec3 p = o.GetTransform().Position();
      const hm::Quat q = o.GetTransform().Rotation();
      body->setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)));
      if (rb && rb->kinematic) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
      } else if (dynamic) {
        if (rb->freezeRotation) body->setAngularFactor(0);
        const hm::Vec3 v = rb->Velocity();
        body->setLinearVelocity(btVector3(v.x, v.y, v.z));
      }
      world.addRigidBody(body.get());
      if (dynamic && !rb->IsAwake()) body->setActivationState(ISLAND_SLEEPING);
      bodies.push_back(std::move(body));
    });
  }
  ~BareWorld() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
};

void BM_LevelFrame(benchmark::State& state) {
  Level level;
  const double step = level.engine->FixedStep();
  for (auto _ : state) level.engine->Frame(step);
  state.counters["bodies"] = static_cast<double>(hm::PhysicsWorld::Of(*level.engine).BodyCount());
  state.counters["awake"] = static_cast<double>(hm::PhysicsWorld::Of(*level.engine).AwakeCount());
}
BENCHMARK(BM_LevelFrame);

void BM_BareWorldOfTheLevel(benchmark::State& state) {
  Level level;
  BareWorld bare(*level.engine);
  const auto step = static_cast<btScalar>(level.engine->FixedStep());
  for (auto _ : state) bare.world.stepSimulation(step, 0, step);
  int bodies = 0, awake = 0;
  for (const auto& b : bare.bodies) {
    if (b->isStaticOrKinematicObject()) continue;
    ++bodies;
    awake += b->isActive() ? 1 : 0;
  }
  state.counters["bodies"] = bodies;
  state.counters["awake"] = awake;
}
BENCHMARK(BM_BareWorldOfTheLevel);

// The two side by side, in turns of a hundred steps each, so that a machine whose speed
// drifts during the run slows both alike: the counters are each one's time per step and
// the level's over the bare world's.
void BM_LevelFrameOverBareWorld(benchmark::State& state) {
  Level level;
  BareWorld bare(*level.engine);
  const double step = level.engine->FixedStep();
  const auto bareStep = static_cast<btScalar>(step);
  using Clock = std::chrono::steady_clock;
  Clock::duration levelTime{}, bareTime{};
  std::int64_t turns = 0;
  constexpr int kSteps = 100;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kSteps; ++i) level.engine->Frame(step);
    const auto t1 = Clock::now();
    for (int i = 0; i < kSteps; ++i) bare.world.stepSimulation(bareStep, 0, bareStep);
    const auto t2 = Clock::now();
    levelTime += t1 - t0;
    bareTime += t2 - t1;
    ++turns;
  }
  const double steps = static_cast<double>(turns) * kSteps;
  const double levelNs = std::chrono::duration<double, std::nano>(levelTime).count() / steps;
  const double bareNs = std::chrono::duration<double, std::nano>(bareTime).count() / steps;
  state.counters["level_ns"] = levelNs;
  state.counters["bare_ns"] = bareNs;
  state.counters["ratio"] = levelNs / bareNs;
}
BENCHMARK(BM_LevelFrameOverBareWorld);

}  // namespace
