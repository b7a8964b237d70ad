// The physics world's dynamics on the dynamics library: the program's one user of it, built
// as a module of its own (hollowmere-physics.so) that the program opens with its first world
// (see PhysicsWorld.cpp), so that a run without bodies or colliders never loads the library.
#include "physics/detail/Dynamics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/Ref.h"
#include "core/SceneObject.h"
#include "physics/RigidBody.h"
#include "physics/TriggerVolume.h"

namespace hm {

namespace {

btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat FromBt(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

bool SamePose(Vec3 p, Quat r, Vec3 p2, Quat r2) { return p == p2 && r == r2; }

// Zero-sized shapes make the solver divide by zero.
constexpr float kMinimumExtent = 1e-4f;

}  // namespace

namespace {

// Everything one scene object contributes to the world: a dynamic or kinematic
// body when it has an active rigid body, otherwise a static body made of its colliders.
struct Actor {
  Ref<SceneObject> object;
  const SceneObject* key = nullptr;  // identity only: never dereferenced
  bool dirty = true;

  Ref<RigidBody> component;  // set while built as a body
  // The component itself, read through `component` after every change the world is told
  // of: a body or collider is disabled (which tells the world) before it can go, so
  // while the world has heard of no change it is still there.
  RigidBody* held = nullptr;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;  // the last one is the body's
  std::unique_ptr<btRigidBody> body;
  bool builtAsBody = false, builtKinematic = false, builtFreeze = false;
  float builtMass = 0;
  Vec3 lastPosition;  // the pose last seen on or written to the transform
  Quat lastRotation;
  std::uint64_t seenStamp = 0;  // the transform's chain, unwritten since, still holds that pose
};

// An actor with a body, dynamic or kinematic, as every step reads it: side by side with
// the others in one list, so that a quiet step reads little more than that list.
struct Moving {
  Actor* actor;
  RigidBody* rb;  // the actor's `held`
  btRigidBody* body;
  float builtMass;
  bool builtKinematic, builtFreeze;
  bool activeBefore = false;  // the body was awake going into the step
};

}  // namespace

struct PhysicsWorld::Impl final : physics_detail::Dynamics {
  PhysicsWorld* owner;  // whose gravity, requests and step watch a step reads
  Engine* engine;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  // In order of first appearance, so that a run repeats itself exactly.
  std::vector<std::unique_ptr<Actor>> actors;
  std::size_t bodies = 0, awake = 0;
  bool changed = false;          // a collider or body told of a change since the last step
  // The actors with a body (dynamic or kinematic), in the order of `actors`: the ones a
  // step visits when no transform was written. Made again after every change and build.
  std::vector<Moving> moving;
  bool anyApplied = false;  // the last feed applied a force or torque, which the next one clears
  std::uint64_t fedStamp = 0;    // the transforms' last stamp as the last feed saw it
  // The volumes tested after each step, in the order they came, with who is inside each.
  struct Watched {
    Ref<TriggerVolume> volume;
    const TriggerVolume* key = nullptr;  // identity only
    std::vector<Ref<SceneObject>> inside;
  };
  std::vector<Watched> watched;
  Ref<SceneObject> character;
  bool builtByQuery = false;  // a query built what changed: the next step feeds as after a build

  Impl(PhysicsWorld& w, Engine& e) : owner(&w), engine(&e) {
    world.setGravity(btVector3(0, 0, 0));  // applied per body, with its own switch
    world.setForceUpdateAllAabbs(false);   // sleeping and static objects keep theirs
  }
  ~Impl() override {
    for (auto& a : actors) Unbuild(*a, false);
  }

  void Step(float seconds) override;
  std::optional<PhysicsHit> RayCast(Vec3 from, Vec3 to, const SceneObject* ignore) override;
  std::optional<PhysicsHit> SphereSweep(Vec3 from, Vec3 to, float radius, const SceneObject* ignore) override;
  std::optional<PhysicsHit> CapsuleSweep(Vec3 from, Vec3 to, float radius, float height,
                                         const SceneObject* ignore) override;
  bool Overlaps(const SceneObject& object, const VolumeShape& volume) override;
  void Watch(TriggerVolume& volume) override;
  void Unwatch(TriggerVolume& volume) override;
  void SetCharacter(SceneObject* character) override;
  bool Inside(const TriggerVolume& volume, const SceneObject& object) const override;
  std::size_t BodyCount() const override;
  std::size_t AwakeCount() const override;
  void Changed(RigidBody& body) override;
  void Changed(Collider& collider) override;

  // Brings the world up to the changes told since the last step, before a query.
  void Sync();
  void CheckVolumes();

  Actor& Find(SceneObject& o) {
    for (auto& a : actors)
      if (a->key == &o) {
        if (a->object.get() == &o) return *a;
        a->key = nullptr;  // an object gone whose address was reused: the old entry is dropped
      }
    auto a = std::make_unique<Actor>();
    a->object = Ref<SceneObject>(&o);
    a->key = &o;
    actors.push_back(std::move(a));
    return *actors.back();
  }

  // Bodies asleep on or against what leaves would otherwise hang in the air.
  void WakeNeighbours(const btRigidBody& leaving) {
    btVector3 lo, hi;
    leaving.getAabb(lo, hi);
    const btVector3 margin(0.1f, 0.1f, 0.1f);
    lo -= margin;
    hi += margin;
    for (auto& other : actors) {
      btRigidBody* b = other->body.get();
      if (!b || b == &leaving || b->isStaticOrKinematicObject() || b->isActive()) continue;
      btVector3 olo, ohi;
      b->getAabb(olo, ohi);
      if (TestAabbAgainstAabb2(lo, hi, olo, ohi)) b->activate(true);
    }
  }

  void Unbuild(Actor& a, bool wake = true) {
    if (a.body) {
      if (wake) WakeNeighbours(*a.body);
      world.removeRigidBody(a.body.get());
    }
    a.body.reset();
    a.shapes.clear();
    a.component.reset();
    a.builtAsBody = false;
  }

  btCollisionShape* MakeShape(Actor& a, const Collider& c) {
    Collider::Shape kind = Collider::Shape::Box;
    if (!c.ParseShape(kind))
      engine->GetLog().Error("collider on '" + c.Object().name + "': unknown shape '" + c.shape +
                             "' (box, sphere or capsule); a box is used");
    const float radius = std::max(c.radius, kMinimumExtent);
    std::unique_ptr<btCollisionShape> s;
    switch (kind) {
      case Collider::Shape::Box:
        s = std::make_unique<btBoxShape>(btVector3(std::max(c.size.x, kMinimumExtent), std::max(c.size.y, kMinimumExtent),
                                                   std::max(c.size.z, kMinimumExtent)) *
                                         0.5f);
        break;
      case Collider::Shape::Sphere:
        s = std::make_unique<btSphereShape>(radius);
        break;
      case Collider::Shape::Capsule:
        s = std::make_unique<btCapsuleShape>(radius, std::max(0.0f, c.height - 2 * radius));
        break;
    }
    a.shapes.push_back(std::move(s));
    return a.shapes.back().get();
  }

  [[gnu::noinline]] void Build(Actor& a) {
    Unbuild(a);
    a.dirty = false;
    SceneObject* o = a.object.get();
    if (!o || !o->IsActive()) return;
    RigidBody* rb = nullptr;
    std::vector<const Collider*> colliders;
    for (const auto& c : o->Components()) {
      if (!c->IsActiveAndEnabled()) continue;
      if (auto* b = dynamic_cast<RigidBody*>(c.get()); b && !rb) rb = b;
      if (auto* col = dynamic_cast<const Collider*>(c.get())) colliders.push_back(col);
    }
    if (!rb && colliders.empty()) return;

    btCollisionShape* shape = nullptr;
    if (colliders.size() == 1 && colliders[0]->center == Vec3{}) {
      shape = MakeShape(a, *colliders[0]);
    } else if (!colliders.empty()) {
      auto compound = std::make_unique<btCompoundShape>();
      for (const Collider* c : colliders) {
        btTransform local;
        local.setIdentity();
        local.setOrigin(ToBt(c->center));
        compound->addChildShape(local, MakeShape(a, *c));
      }
      a.shapes.push_back(std::move(compound));
      shape = a.shapes.back().get();
    } else {
      a.shapes.push_back(std::make_unique<btEmptyShape>());
      shape = a.shapes.back().get();
    }

    const bool dynamic = rb && !rb->kinematic;
    const float mass = dynamic ? rb->EffectiveMass() : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (dynamic) {
      if (colliders.empty()) inertia = btVector3(1, 1, 1) * (0.1f * mass);  // a sphere of radius 0.5
      else shape->calculateLocalInertia(mass, inertia);
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_friction = colliders.empty() ? 0.5f : std::max(0.0f, colliders[0]->friction);
    info.m_restitution = 0;
    info.m_linearDamping = 0;  // drag is ours: see docs/physics.md
    info.m_angularDamping = 0;
    a.body = std::make_unique<btRigidBody>(info);
    a.body->setUserPointer(&a);  // queries name what they met by its actor
    const Transform& t = o->GetTransform();
    a.lastPosition = t.Position();
    a.lastRotation = t.Rotation();
    a.seenStamp = Transform::LastStamp();
    const btTransform pose(ToBt(a.lastRotation), ToBt(a.lastPosition));
    a.body->setWorldTransform(pose);
    a.body->setInterpolationWorldTransform(pose);

    if (rb) {
      a.component = Ref<RigidBody>(rb);
      a.builtAsBody = true;
      a.builtKinematic = rb->kinematic;
      a.builtFreeze = rb->freezeRotation;
      a.builtMass = mass;
      if (rb->kinematic) {
        a.body->setCollisionFlags(a.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        a.body->setActivationState(DISABLE_DEACTIVATION);
      } else {
        if (rb->freezeRotation) a.body->setAngularFactor(0);
        a.body->setLinearVelocity(ToBt(rb->velocity_));
        a.body->setAngularVelocity(ToBt(rb->freezeRotation ? Vec3{} : rb->angularVelocity_));
      }
    }
    world.addRigidBody(a.body.get());
  }

  // Code's changes and the forces of the last step go into the body. `anyWritten`:
  // whether any transform at all was written since the last feed. Out of line, like
  // everything a quiet step does not run: what it does run then fits a few cache lines,
  // which is most of what such a step costs after the physics has filled the caches.
  [[gnu::noinline]] void Feed(Actor& a, float dt, Vec3 gravity, bool anyWritten) {
    if (!a.body) return;
    // A pose is composed only for a transform that this or a parent's write touched.
    bool moved = false;
    Vec3 p;
    Quat r;
    if (anyWritten) {
      const SceneObject* o = a.object.get();
      if (!o) return;  // gone: dropped at the next step
      const Transform& t = o->GetTransform();
      if (t.WrittenSince(a.seenStamp)) {
        a.seenStamp = Transform::LastStamp();
        p = t.Position();
        r = t.Rotation();
        moved = !SamePose(p, r, a.lastPosition, a.lastRotation);
      }
    }
    if (moved) {
      const btTransform pose(ToBt(r), ToBt(p));
      a.body->setWorldTransform(pose);
      // A kinematic body keeps its previous pose as the interpolation one, so that the
      // step gives it the velocity of the move and what it pushes is pushed along.
      if (!a.body->isKinematicObject()) a.body->setInterpolationWorldTransform(pose);
      a.lastPosition = p;
      a.lastRotation = r;
      if (a.body->isStaticOrKinematicObject()) world.updateSingleAabb(a.body.get());
    }
    RigidBody* rb = a.held;
    if (!rb) return;
    if (rb->kinematic) {
      rb->lastForce_ = rb->lastTorque_ = {};
      rb->force_ = {};
      rb->torque_ = {};
      rb->wakeRequested_ = rb->sleepRequested_ = rb->pushed_ = rb->applied_ = false;
      return;
    }

    using enum ForceMode;
    auto at = [](const auto& list, ForceMode m) { return list[RigidBody::Index(m)]; };
    const bool pushed = std::any_of(rb->force_.begin(), rb->force_.end(), [](Vec3 v) { return v != Vec3{}; }) ||
                        std::any_of(rb->torque_.begin(), rb->torque_.end(), [](Vec3 v) { return v != Vec3{}; });
    if (rb->sleepRequested_) {
      a.body->setActivationState(ISLAND_SLEEPING);
      rb->velocity_ = rb->angularVelocity_ = {};
      // As the body holds it too, or a later wake would bring the old motion back.
      a.body->setLinearVelocity(btVector3(0, 0, 0));
      a.body->setAngularVelocity(btVector3(0, 0, 0));
    }
    if (moved || pushed || rb->wakeRequested_) a.body->activate(true);
    rb->wakeRequested_ = rb->sleepRequested_ = false;

    if (a.body->isActive()) {
      const float invMass = 1.0f / rb->EffectiveMass();
      Vec3 acceleration = at(rb->force_, ContinuousForce) * invMass + at(rb->force_, Acceleration);
      if (rb->gravity) acceleration += gravity;
      Vec3 v = rb->velocity_ + acceleration * dt + at(rb->force_, Impulse) * invMass + at(rb->force_, VelocityChange);
      v = v / (1.0f + std::max(0.0f, rb->linearDrag) * dt);

      Vec3 w{};
      if (!rb->freezeRotation) {
        const btMatrix3x3& invInertia = a.body->getInvInertiaTensorWorld();
        auto turn = [&](Vec3 torque) { return FromBt(invInertia * ToBt(torque)); };
        w = rb->angularVelocity_ + (turn(at(rb->torque_, ContinuousForce)) + at(rb->torque_, Acceleration)) * dt +
            turn(at(rb->torque_, Impulse)) + at(rb->torque_, VelocityChange);
        w = w / (1.0f + std::max(0.0f, rb->angularDrag) * dt);
        w = Limit(w, rb->maxAngularVelocity_);
      }
      rb->velocity_ = v;
      rb->angularVelocity_ = w;
      a.body->setLinearVelocity(ToBt(v));
      a.body->setAngularVelocity(ToBt(w));
    }
    rb->lastForce_ = rb->force_;
    rb->lastTorque_ = rb->torque_;
    rb->force_ = {};
    rb->torque_ = {};
    rb->applied_ = pushed;
    rb->pushed_ = false;
    anyApplied = anyApplied || pushed;
  }

  // After a change told: actors whose object went are dropped, each one's component is
  // read afresh, and what changed is built again.
  [[gnu::noinline]] void Rebuild() {
    changed = false;
    // An object goes only after its colliders and bodies are disabled, which tells the
    // world: only then may an actor's object or component be gone.
    std::erase_if(actors, [&](const std::unique_ptr<Actor>& a) {
      if (a->object && a->key) return false;
      Unbuild(*a);
      return true;
    });
    for (auto& a : actors) {
      a->held = a->component.get();
      const RigidBody* rb = a->held;
      if (a->dirty || (a->builtAsBody && (!rb || Reshaped(*rb, a->builtKinematic, a->builtFreeze, a->builtMass))))
        Build(*a);
    }
  }

  [[gnu::noinline]] void ListMoving() {
    moving.clear();
    for (auto& a : actors)
      if ((a->held = a->component.get()))
        moving.push_back({a.get(), a->held, a->body.get(), a->builtMass, a->builtKinematic, a->builtFreeze});
  }

  // A step after code wrote a transform, asked something of a body, or the last step
  // applied a force; or after a build.
  [[gnu::noinline]] void FeedAsked(bool written, float seconds, Vec3 gravity) {
    anyApplied = false;
    if (written) {
      for (auto& a : actors)
        if (a->body) Feed(*a, seconds, gravity, true);
      fedStamp = Transform::LastStamp();
    } else {
      // No transform written: a static actor has nothing to feed.
      for (const Moving& mv : moving)
        if (!Quiet(mv)) Feed(*mv.actor, seconds, gravity, false);
    }
    // Feeding one body wakes no other: each one's state now is what it goes into the step with.
    for (Moving& mv : moving) mv.activeBefore = mv.body->isActive();
  }

  // A body's kind and mass are plain fields, which code may set at any time.
  static bool Reshaped(const RigidBody& rb, bool kinematic, bool freeze, float mass) {
    return rb.kinematic != kinematic || rb.freezeRotation != freeze || (!rb.kinematic && rb.EffectiveMass() != mass);
  }

  // Whether feeding a body would change nothing, when no transform was written: it has
  // nothing asked of it since the last step and is kinematic or asleep. Asked of every
  // body at every step, so kept to a few reads.
  static bool Quiet(const Moving& m) {
    const RigidBody* rb = m.rb;
    if (rb->pushed_ || rb->applied_ || rb->wakeRequested_ || rb->sleepRequested_) return false;
    return m.builtKinematic || !m.body->isActive();
  }

  // The solved motion of a dynamic body awake during the step comes back to the
  // component and its transform.
  [[gnu::noinline]] void Collect(Actor& a) {
    RigidBody* rb = a.held;
    rb->velocity_ = FromBt(a.body->getLinearVelocity());
    rb->angularVelocity_ = Limit(FromBt(a.body->getAngularVelocity()), rb->maxAngularVelocity_);
    const btTransform& pose = a.body->getWorldTransform();
    Transform& t = a.object.get()->GetTransform();
    const Vec3 p = FromBt(pose.getOrigin());
    const Quat r = FromBt(pose.getRotation());
    if (SamePose(p, r, a.lastPosition, a.lastRotation)) return;
    const bool unwritten = !t.WrittenSince(a.seenStamp);
    t.SetPosition(p);
    t.SetRotation(r);
    // What the transform holds after rounding through a parent, so the next step
    // does not take it for a move made by code.
    a.lastPosition = t.Position();
    a.lastRotation = t.Rotation();
    if (unwritten) a.seenStamp = Transform::LastStamp();
  }

  static Vec3 Limit(Vec3 w, float max) {
    const float len = w.Length();
    return len > max && len > 0 ? w * (max / len) : w;
  }
};


void PhysicsWorld::Impl::Changed(RigidBody& body) {
  changed = true;  // first: the step reads components afresh even if the next line throws
  Find(body.Object()).dirty = true;
}
void PhysicsWorld::Impl::Changed(Collider& collider) {
  changed = true;
  Find(collider.Object()).dirty = true;
}

std::size_t PhysicsWorld::Impl::BodyCount() const { return bodies; }
std::size_t PhysicsWorld::Impl::AwakeCount() const { return awake; }

void PhysicsWorld::Impl::Step(float seconds) {
  Impl& m = *this;
  bool built = m.builtByQuery;
  m.builtByQuery = false;
  if (m.changed) [[unlikely]] {
    m.Rebuild();
    built = true;
  } else {
    // Without a change told, only a body can need building again.
    for (const Moving& mv : m.moving)
      if (Reshaped(*mv.rb, mv.builtKinematic, mv.builtFreeze, mv.builtMass)) [[unlikely]] {
        m.Build(*mv.actor);
        built = true;
      }
  }
  if (built) [[unlikely]] m.ListMoving();

  const bool asked = owner->asked_ || m.anyApplied || built;
  const bool written = Transform::LastStamp() != m.fedStamp;
  if (asked || written) [[unlikely]] {
    owner->asked_ = false;
    m.FeedAsked(written, seconds, owner->gravity_);
  } else {
    // Nothing written, nothing asked, nothing to clear: only a body awake has a step to
    // take, and taking it wakes or sends to sleep no body. What each held going into the
    // step is what the last step left, as the collection below kept it.
    for (const Moving& mv : m.moving)
      if (mv.activeBefore && !mv.builtKinematic) m.Feed(*mv.actor, seconds, owner->gravity_, false);
  }
  if (owner->engineStepWatch_) [[unlikely]] owner->engineStepWatch_(true);
  m.world.stepSimulation(seconds, 0, seconds);
  if (owner->engineStepWatch_) [[unlikely]] owner->engineStepWatch_(false);

  m.bodies = m.awake = 0;
  for (Moving& mv : m.moving) {
    if (mv.builtKinematic) continue;
    ++m.bodies;
    const bool awake = mv.body->isActive();
    const bool before = mv.activeBefore;
    mv.activeBefore = awake;  // for a next step with nothing fed
    mv.rb->awake_ = awake;
    if (awake) ++m.awake;
    // Asleep since before the step: it has not moved and holds no motion.
    else if (!before) continue;
    m.Collect(*mv.actor);
  }
  if (!m.watched.empty()) CheckVolumes();
}

}  // namespace hm

namespace hm {

namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

const SceneObject* OwnerOf(const btCollisionObject* o) {
  const auto* a = o ? static_cast<const Actor*>(o->getUserPointer()) : nullptr;
  return a ? a->object.get() : nullptr;
}

struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
  const SceneObject* ignore;
  ClosestRay(const btVector3& from, const btVector3& to, const SceneObject* skip)
      : ClosestRayResultCallback(from, to), ignore(skip) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return (!ignore || OwnerOf(o) != ignore) && ClosestRayResultCallback::needsCollision(proxy);
  }
};

struct ClosestSweep : btCollisionWorld::ClosestConvexResultCallback {
  const SceneObject* ignore;
  ClosestSweep(const btVector3& from, const btVector3& to, const SceneObject* skip)
      : ClosestConvexResultCallback(from, to), ignore(skip) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return (!ignore || OwnerOf(o) != ignore) && ClosestConvexResultCallback::needsCollision(proxy);
  }
};

struct AnyContact : btCollisionWorld::ContactResultCallback {
  bool met = false;
  btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*,
                           int, int) override {
    if (p.getDistance() <= 0) met = true;
    return 0;
  }
};

}  // namespace

void PhysicsWorld::Impl::Sync() {
  Impl& m = *this;
  if (!m.changed) return;
  m.Rebuild();
  m.ListMoving();
  m.builtByQuery = true;
}

std::optional<PhysicsHit> PhysicsWorld::Impl::RayCast(Vec3 from, Vec3 to, const SceneObject* ignore) {
  if (!Finite(from) || !Finite(to) || from == to) return std::nullopt;
  Sync();
  ClosestRay cb(ToBt(from), ToBt(to), ignore);
  world.rayTest(ToBt(from), ToBt(to), cb);
  if (!cb.hasHit()) return std::nullopt;
  return PhysicsHit{const_cast<SceneObject*>(OwnerOf(cb.m_collisionObject)), FromBt(cb.m_hitPointWorld),
                    FromBt(cb.m_hitNormalWorld.normalized()), cb.m_closestHitFraction};
}

namespace {
std::optional<PhysicsHit> Sweep(btCollisionWorld& world, const btConvexShape& shape, Vec3 from, Vec3 to,
                                const SceneObject* ignore) {
  btTransform a, b;
  a.setIdentity();
  b.setIdentity();
  a.setOrigin(ToBt(from));
  b.setOrigin(ToBt(to));
  ClosestSweep cb(ToBt(from), ToBt(to), ignore);
  world.convexSweepTest(&shape, a, b, cb);
  if (!cb.hasHit()) return std::nullopt;
  return PhysicsHit{const_cast<SceneObject*>(OwnerOf(cb.m_hitCollisionObject)), FromBt(cb.m_hitPointWorld),
                    FromBt(cb.m_hitNormalWorld.normalized()), cb.m_closestHitFraction};
}
}  // namespace

std::optional<PhysicsHit> PhysicsWorld::Impl::SphereSweep(Vec3 from, Vec3 to, float radius, const SceneObject* ignore) {
  if (!Finite(from) || !Finite(to) || !std::isfinite(radius) || from == to) return std::nullopt;
  Sync();
  const btSphereShape shape(std::max(radius, kMinimumExtent));
  return Sweep(world, shape, from, to, ignore);
}

std::optional<PhysicsHit> PhysicsWorld::Impl::CapsuleSweep(Vec3 from, Vec3 to, float radius, float height,
                                                     const SceneObject* ignore) {
  if (!Finite(from) || !Finite(to) || !std::isfinite(radius) || !std::isfinite(height) || from == to)
    return std::nullopt;
  Sync();
  const float r = std::max(radius, kMinimumExtent);
  const btCapsuleShape shape(r, std::max(0.0f, height - 2 * r));
  return Sweep(world, shape, from, to, ignore);
}

namespace {

// A volume's shape, posed, as one or many bodies are tested against it: its bounds worked
// out once per volume, and the shape the contact test needs built on the stack only when a
// body comes within them.
struct VolumeProbe {
  std::optional<btSphereShape> sphere;
  std::optional<btBoxShape> box;
  btTransform pose;
  btVector3 lo, hi;
  btVector3 half{0, 0, 0};  // a box's half extents
  btScalar radius = 0;      // a sphere's
  bool isSphere = false;

  explicit VolumeProbe(const VolumeShape& volume) : pose(ToBt(volume.rotation), ToBt(volume.position)) {
    isSphere = volume.kind == VolumeShape::Kind::Sphere;
    // Bounds a little wider than the shape's own with its margin: they only spare the
    // contact test for what is surely apart.
    constexpr btScalar kSlack = 0.05f + CONVEX_DISTANCE_MARGIN;
    btVector3 reach;
    if (isSphere) {
      radius = std::max(volume.radius, kMinimumExtent);
      reach = btVector3(radius, radius, radius);
    } else {
      const Vec3& s = volume.size;
      half = btVector3(std::max(s.x, kMinimumExtent), std::max(s.y, kMinimumExtent), std::max(s.z, kMinimumExtent)) * 0.5f;
      const btMatrix3x3 axes = pose.getBasis().absolute();
      reach = btVector3(axes[0].dot(half), axes[1].dot(half), axes[2].dot(half));
    }
    reach += btVector3(kSlack, kSlack, kSlack);
    lo = pose.getOrigin() - reach;
    hi = pose.getOrigin() + reach;
  }

  btConvexShape* Shape() {
    if (isSphere) return sphere ? &*sphere : &sphere.emplace(radius);
    return box ? &*box : &box.emplace(half);
  }

  // Well inside, clear of the surface: a point of a body there means the body is in.
  bool HoldsDeep(const btVector3& point) const {
    constexpr btScalar kClear = 0.01f;
    const btVector3 local = pose.invXform(point);
    if (isSphere) return local.length() < radius - kClear;
    return std::fabs(local.x()) < half.x() - kClear && std::fabs(local.y()) < half.y() - kClear &&
           std::fabs(local.z()) < half.z() - kClear;
  }
};

// A body as the volumes test it: its bounds, and whether the middle of its bounds is a point
// of its shape (one box, sphere or capsule, offset or not), as it is for a character.
struct BodyBounds {
  const btCollisionObject* body = nullptr;
  btVector3 lo, hi;
  bool middleIsInside = false;

  explicit BodyBounds(const btCollisionObject* b) : body(b) {
    const btCollisionShape* shape = b->getCollisionShape();
    shape->getAabb(b->getWorldTransform(), lo, hi);
    if (shape->isCompound()) {
      const auto* compound = static_cast<const btCompoundShape*>(shape);
      middleIsInside = compound->getNumChildShapes() == 1 && !compound->getChildShape(0)->isCompound();
    } else {
      middleIsInside = shape->isConvex();
    }
  }
};

bool Touches(btCollisionWorld& world, const BodyBounds& b, VolumeProbe& probe) {
  // A quick test of the bounds first: most volumes are far from most bodies.
  if (!TestAabbAgainstAabb2(probe.lo, probe.hi, b.lo, b.hi)) return false;
  // A body whose middle is deep in the volume is in it, as the contact test below would
  // find at a greater cost (a body inside a volume is the deepest case it solves).
  if (b.middleIsInside && probe.HoldsDeep((b.lo + b.hi) * 0.5f)) return true;
  btCollisionObject other;
  other.setCollisionShape(probe.Shape());
  other.setWorldTransform(probe.pose);
  AnyContact cb;
  world.contactPairTest(const_cast<btCollisionObject*>(b.body), &other, cb);
  return cb.met;
}

}  // namespace

bool PhysicsWorld::Impl::Overlaps(const SceneObject& object, const VolumeShape& volume) {
  if (!Finite(volume.position) || !Finite(volume.size) || !std::isfinite(volume.radius)) return false;
  Sync();
  const btCollisionObject* body = nullptr;
  for (const auto& a : actors)
    if (a->key == &object && a->object.get() == &object) body = a->body.get();
  if (!body) return false;
  VolumeProbe probe(volume);
  return Touches(world, BodyBounds(body), probe);
}

}  // namespace hm

namespace hm {

void PhysicsWorld::Impl::Watch(TriggerVolume& volume) {
  for (const auto& w : watched)
    if (w.key == &volume && w.volume.get() == &volume) return;
  watched.push_back({Ref<TriggerVolume>(&volume), &volume, {}});
}

void PhysicsWorld::Impl::Unwatch(TriggerVolume& volume) {
  std::erase_if(watched, [&](const Watched& w) { return w.key == &volume; });
}

void PhysicsWorld::Impl::SetCharacter(SceneObject* character) {
  if (this->character.get() != character) this->character = Ref<SceneObject>(character);
}

bool PhysicsWorld::Impl::Inside(const TriggerVolume& volume, const SceneObject& object) const {
  for (const auto& w : watched)
    if (w.key == &volume && w.volume.get() == &volume)
      for (const auto& o : w.inside)
        if (o.get() == &object) return true;
  return false;
}

void PhysicsWorld::Impl::CheckVolumes() {
  Impl& m = *this;
  std::erase_if(m.watched, [](const Watched& w) { return !w.volume; });
  Sync();
  SceneObject* character = m.character.get();
  if (character && !character->IsActive()) character = nullptr;
  // Who is tested, each with its bounds, looked up once for all the volumes.
  struct Tested {
    SceneObject* object;
    BodyBounds bounds;
  };
  std::vector<Tested> bodies;
  std::optional<Tested> hero;
  if (character)
    for (const auto& a : m.actors)
      if (a->key == character && a->object.get() == character && a->body) hero.emplace(Tested{character, BodyBounds(a->body.get())});
  bool anyForAll = false;
  for (const auto& w : m.watched) anyForAll = anyForAll || !w.volume->characterOnly;
  if (anyForAll)
    for (const Moving& mv : m.moving)
      if (!mv.builtKinematic)
        if (SceneObject* o = mv.actor->object.get(); o && o != character) bodies.push_back({o, BodyBounds(mv.body)});

  std::vector<Ref<TriggerVolume>> entered;
  for (auto& w : m.watched) {
    TriggerVolume* v = w.volume.get();
    VolumeShape shape;
    if (!v->IsActiveAndEnabled() || !v->ShapeNow(shape)) {
      w.inside.clear();  // coming back with the character in it is an entry
      continue;
    }
    std::erase_if(w.inside, [](const Ref<SceneObject>& o) { return !o; });
    const bool valid = Finite(shape.position) && Finite(shape.size) && std::isfinite(shape.radius);
    // A first look by a sphere round the volume, wider than the bounds the probe works out:
    // most volumes are far from everyone, and their probe is never built.
    const btVector3 middle = ToBt(shape.position);
    btScalar reach = std::max(shape.radius, kMinimumExtent);
    if (shape.kind == VolumeShape::Kind::Box)
      reach = btVector3(std::max(shape.size.x, kMinimumExtent), std::max(shape.size.y, kMinimumExtent),
                        std::max(shape.size.z, kMinimumExtent)).length() * 0.5f;
    reach += 0.1f + CONVEX_DISTANCE_MARGIN;
    const auto far = [&](const BodyBounds& b) {
      const btVector3 nearest(std::clamp(middle.x(), b.lo.x(), b.hi.x()), std::clamp(middle.y(), b.lo.y(), b.hi.y()),
                              std::clamp(middle.z(), b.lo.z(), b.hi.z()));
      return (nearest - middle).length2() > reach * reach;
    };
    std::optional<VolumeProbe> probe;
    auto test = [&](SceneObject& o, const BodyBounds* b) {
      const bool in = valid && b && !far(*b) && Touches(m.world, *b, probe ? *probe : probe.emplace(shape));
      const auto at = std::find_if(w.inside.begin(), w.inside.end(), [&](const Ref<SceneObject>& r) { return r.get() == &o; });
      if (in && at == w.inside.end()) {
        w.inside.push_back(Ref<SceneObject>(&o));
        entered.push_back(w.volume);
      } else if (!in && at != w.inside.end()) {
        w.inside.erase(at);
      }
    };
    if (character) test(*character, hero ? &hero->bounds : nullptr);
    if (!v->characterOnly)
      for (const Tested& t : bodies) test(*t.object, &t.bounds);
  }
  // Wiring runs once every volume is tested: it may hide, move or load what the loop reads.
  for (const auto& r : entered)
    if (TriggerVolume* v = r.get()) static_cast<void>(v->Enter());
}

}  // namespace hm

namespace hm::physics_detail {

Dynamics* ModuleEntry::Make(PhysicsWorld& world, Engine& engine) { return new PhysicsWorld::Impl(world, engine); }

}  // namespace hm::physics_detail

extern "C" hm::physics_detail::Dynamics* hm_physics_make_dynamics(hm::PhysicsWorld& world, hm::Engine& engine) {
  return hm::physics_detail::ModuleEntry::Make(world, engine);
}
