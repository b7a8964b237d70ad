// What the engine keeps: its scenes, the frame's passes, the sequences' timers, the
// clock, the drivers, the kits and the engine-scoped values, with the steps that run
// the objects' and components' lifecycle. Core's own: Engine.h shows only what a
// caller may use, and a change here rebuilds core alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/Engine.h"
#include "core/detail/FramePasses.h"

namespace hm::detail {

struct EngineState {
  EngineState(Engine& owner, EngineOptions& options);

  // Called by the objects, components, transforms and sequences whose lifecycle the
  // engine runs.
  void ParkGameTimer(std::weak_ptr<SequenceControl> c, double seconds);
  void ParkRealTimer(std::weak_ptr<SequenceControl> c, double seconds);
  void MakeReady(std::weak_ptr<SequenceControl> c);
  void Register(Component& c);
  void Unregister(Component& c);
  void Refresh(Component& c);
  void RequestDestroy(SceneObject& o) { destroyQueue.push_back(o); }
  // After Transform::SetParent: an object of a scene still coming to life that was
  // moved out of the part yet to be woken is woken now; any other has its steps follow
  // its new activity.
  void Moved(SceneObject& o);
  // Counts changes that may turn an object's activity off (hidden, moved, torn down);
  // objects keep their activity against it, so that a deep chain is not walked per step.
  void HierarchyChanged() { ++hierarchyVersion; }

  // Runs one lifecycle step; an exception is logged, never let out.
  void Step(Component& c, void (Component::*step)(), const char* what);
  void StepFailed(Component& c, const char* what, const char* why);
  // After a change of a component's started or enabled-and-active state.
  void PassesFollow(Component& c);
  // The first-frame pass: components enabled but not yet started, and only those.
  void AwaitFirstFrame(Component& c);
  void StartWaiting();

  void DoLoad(int buildIndex);
  void Teardown(SceneObject& o);
  // Disable and destroy steps of one object's components, leaving its children.
  void TeardownOne(SceneObject& o);
  // Tears down every object of `list` not yet torn down, including those that steps
  // add to it meanwhile; robust against steps that move objects out of it.
  void TeardownAll(std::vector<std::unique_ptr<SceneObject>>& list);
  void Awaken(SceneObject& o);
  void ResumeSequences();
  void WalkDrivers();
  void RemoveDestroyed();
  void CompactRegistry();

  Engine& engine;
  Log log;
  Random random;
  std::unique_ptr<SaveStore> save;
  std::unique_ptr<PreferencesStore> preferences;
  std::vector<SceneEntry> buildList;
  std::unique_ptr<Scene> active;
  Scene kept{"kept", -1};
  Scene* building = nullptr;
  Scene* waking = nullptr;  // the scene whose objects are being brought to life
  std::optional<int> pendingLoad;

  std::vector<Component*> registry;  // creation order; nullptr where removed
  // The every-frame and physics passes, the first-frame pass's waiting list, the
  // sequences' timers.
  FramePasses passes;
  bool registryHasHoles = false;
  std::uint64_t hierarchyVersion = 1;
  std::uint64_t objectsMade = 0;  // every object ever made by this engine
  std::vector<Ref<SceneObject>> destroyQueue;

  float timeScale = 1;
  double gameTime = 0, frameTime = 0, realTime = 0, physicsAccumulator = 0;
  double fixedStep = 0.02;
  int targetFrameRate = 30;
  std::int64_t frame = 0;

  struct Integrator {
    void (*step)(void* owner, double seconds);
    void* owner;
  };
  std::vector<Integrator> physicsIntegrators;
  // Those given as function objects, each in a place of its own, so that one added
  // while another runs moves none.
  std::vector<std::unique_ptr<const std::function<void(double)>>> integratorFunctions;
  // Shared with their handles: one whose handle is gone is skipped, then dropped once
  // no walk of the list is under way (a driver may run frames of its own).
  std::vector<std::shared_ptr<FrameDriverSlot>> frameDrivers;
  std::shared_ptr<std::size_t> runningDrivers = std::make_shared<std::size_t>(0);
  int drivingWalks = 0;
  std::unordered_map<std::type_index, std::shared_ptr<void>> kits;
  std::unordered_map<std::type_index, std::shared_ptr<void>> scoped;
};

inline EngineState& StateOf(Engine& engine) { return *engine.state_; }
inline const EngineState& StateOf(const Engine& engine) { return *engine.state_; }

}  // namespace hm::detail
