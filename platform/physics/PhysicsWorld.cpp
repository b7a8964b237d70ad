#include "physics/PhysicsWorld.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <typeinfo>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Status.h"
#include "physics/RigidBody.h"
#include "physics/TriggerVolume.h"
#include "physics/detail/Dynamics.h"

namespace hm {

namespace {

// The module lies in lib/ beside the program's own folder (app/, tests/, bench/ of a build
// folder; bin/ of an installed one), wherever the program is started from.
std::string ModulePath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof self)) return physics_detail::kModuleFile;  // the loader's search
  const std::string program(self, static_cast<std::size_t>(n));
  return program.substr(0, program.rfind('/') + 1) + "../lib/" + physics_detail::kModuleFile;
}

// The module calls back into the components it steps and tests (their types, a collider's
// shape, a volume's pose and entry), which a program that uses no more than the world would
// otherwise leave out of its link: naming their types here brings them along with the world,
// so that the module finds every symbol it needs in any program that can open it.
[[gnu::used]] const std::type_info* const kCalledBack[] = {&typeid(RigidBody), &typeid(Collider),
                                                           &typeid(TriggerVolume)};

struct Module {
  physics_detail::MakeDynamics make = nullptr;
  Status usable;  // ok, or why the module cannot be used
};

// Opened once, by the first world of the run, and kept to the end of it.
const Module& OpenModule() {
  static const Module module = [] {
    Module m;
    const std::string path = ModulePath();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      m.usable = Status::Fail("the physics module cannot be loaded: " + std::string(why ? why : path));
      return m;
    }
    m.make = reinterpret_cast<physics_detail::MakeDynamics>(dlsym(handle, physics_detail::kMakeDynamics));
    if (!m.make)
      m.usable = Status::Fail("the physics module " + path + " has no " + physics_detail::kMakeDynamics);
    return m;
  }();
  return module;
}

}  // namespace

PhysicsWorld::PhysicsWorld(Engine& engine) {
  const Module& module = OpenModule();
  if (!module.make) {
    engine.GetLog().Error("physics: " + module.usable.Why() + "; no body moves and no query meets anything");
    return;
  }
  dynamics_.reset(module.make(*this, engine));
  engine.AddPhysicsIntegrator(
      [](void* world, double seconds) { static_cast<PhysicsWorld*>(world)->Step(static_cast<float>(seconds)); }, this);
}

PhysicsWorld& PhysicsWorld::Of(Engine& engine) {
  return engine.Scoped<PhysicsWorld>([](Engine& e) { return std::make_unique<PhysicsWorld>(e); });
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Step(float seconds) {
  if (dynamics_) dynamics_->Step(seconds);
}

std::optional<PhysicsHit> PhysicsWorld::RayCast(Vec3 from, Vec3 to, const SceneObject* ignore) {
  return dynamics_ ? dynamics_->RayCast(from, to, ignore) : std::nullopt;
}
std::optional<PhysicsHit> PhysicsWorld::SphereSweep(Vec3 from, Vec3 to, float radius, const SceneObject* ignore) {
  return dynamics_ ? dynamics_->SphereSweep(from, to, radius, ignore) : std::nullopt;
}
std::optional<PhysicsHit> PhysicsWorld::CapsuleSweep(Vec3 from, Vec3 to, float radius, float height,
                                                     const SceneObject* ignore) {
  return dynamics_ ? dynamics_->CapsuleSweep(from, to, radius, height, ignore) : std::nullopt;
}
bool PhysicsWorld::Overlaps(const SceneObject& object, const VolumeShape& volume) {
  return dynamics_ && dynamics_->Overlaps(object, volume);
}

void PhysicsWorld::Watch(TriggerVolume& volume) {
  if (dynamics_) dynamics_->Watch(volume);
}
void PhysicsWorld::Unwatch(TriggerVolume& volume) {
  if (dynamics_) dynamics_->Unwatch(volume);
}
void PhysicsWorld::SetCharacter(SceneObject* character) {
  if (dynamics_) dynamics_->SetCharacter(character);
}
bool PhysicsWorld::Inside(const TriggerVolume& volume, const SceneObject& object) const {
  return dynamics_ && dynamics_->Inside(volume, object);
}

std::size_t PhysicsWorld::BodyCount() const { return dynamics_ ? dynamics_->BodyCount() : 0; }
std::size_t PhysicsWorld::AwakeCount() const { return dynamics_ ? dynamics_->AwakeCount() : 0; }

void PhysicsWorld::Changed(RigidBody& body) {
  if (dynamics_) dynamics_->Changed(body);
}
void PhysicsWorld::Changed(Collider& collider) {
  if (dynamics_) dynamics_->Changed(collider);
}

}  // namespace hm
