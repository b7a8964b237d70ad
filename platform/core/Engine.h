// The engine: owns the loaded scenes, time, log, random source, stores and kits,
// and runs the frame. One per game process; tests make one per test.
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "core/Check.h"
#include "core/Component.h"
#include "core/FrameDriver.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/Scene.h"
#include "core/SceneObject.h"
#include "core/Store.h"

namespace hm {

namespace detail {
struct FramePasses;
}  // namespace detail

// One entry of the build list. `build` creates the scene's objects through the
// engine and returns false (having created nothing) when the scene is faulty.
struct SceneEntry {
  std::string name;
  std::function<bool(Engine&)> build;
};

struct EngineOptions {
  std::uint64_t seed = 0;
  // Open the stores with the engine's log (which outlives them); unset gives in-memory stores.
  // Whoever assembles the engine decides where they live.
  std::function<std::unique_ptr<SaveStore>(Log&)> openSave;
  std::function<std::unique_ptr<PreferencesStore>(Log&)> openPreferences;
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Log& GetLog() { return log_; }
  Random& GetRandom() { return random_; }
  SaveStore& Save() { return *save_; }
  PreferencesStore& Preferences() { return *preferences_; }

  // --- scenes ---
  void SetBuildList(std::vector<SceneEntry> list) { buildList_ = std::move(list); }
  const std::vector<SceneEntry>& BuildList() const { return buildList_; }
  // Happens at the start of the next frame.
  void LoadScene(int buildIndex);
  // Build index of the loaded scene, -1 before the first load.
  int ActiveSceneIndex() const { return active_ ? active_->BuildIndex() : -1; }
  Scene* ActiveScene() const { return active_.get(); }
  Scene& KeptScene() { return kept_; }
  // Called after each load, before the new scene's objects come to life, with
  // `loaded` true; also after a load whose scene could not be built, with that
  // (empty) scene and `loaded` false: it is dropped while the loaded scene stays as it was.
  std::function<void(const Scene&, bool loaded)> onSceneLoaded;

  // Runs `build` into a scene of its own that never comes to life: no step of its
  // components runs. For inspecting scene content without playing it.
  std::unique_ptr<Scene> BuildDetached(const std::function<bool(Engine&)>& build, bool* ok = nullptr);

  // A new object in the active scene (or under `parent`). While a scene is being
  // built it stays dormant until the whole scene exists.
  SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
  // First component of kind T on an active object of the loaded scenes, in creation order.
  template <class T>
  T* FindFirst() const {
    for (Component* c : registry_)
      if (auto* t = dynamic_cast<T*>(c); t && t->Object().IsActive()) return t;
    return nullptr;
  }
  // Object of the loaded scenes with this scene-file id, or nullptr.
  SceneObject* FindById(std::string_view id) const;
  void ForEachObject(const std::function<void(SceneObject&)>& visit) const;

  // --- time (seconds) ---
  float TimeScale() const { return timeScale_; }
  void SetTimeScale(float scale);
  double GameTime() const { return gameTime_; }     // scaled, since start
  double FrameTime() const { return frameTime_; }   // last frame's length in game time
  double RealTime() const { return realTime_; }     // unscaled, runs at time scale 0
  std::int64_t FrameCount() const { return frame_; }
  // Grows when an object is made or freed: a front keeping a table of objects (the web
  // view) knows without walking the scene that none came or went.
  std::uint64_t ObjectsVersion() const { return objectsVersion_; }
  int TargetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int framesPerSecond) { targetFrameRate_ = framesPerSecond; }
  // Headless frame length: 1 / target frame rate (30 when the target is not positive).
  double FrameLength() const;
  // Catch-up bound: game time a frame brings beyond this many fixed steps is dropped.
  static constexpr int kMaxPhysicsStepsPerFrame = 100;
  double FixedStep() const { return fixedStep_; }
  void SetFixedStep(double seconds);

  // --- the frame ---
  void Frame() { Frame(FrameLength()); }
  void Frame(double realSeconds);
  void RunFrames(int count);
  // Frames of the headless length until `seconds` of real time have passed; refused
  // with an error when that is more than kMaxFramesPerRun frames, or not finite.
  void RunSeconds(double seconds);
  static constexpr std::int64_t kMaxFramesPerRun = 10'000'000;
  // Called once per physics step after the components' physics steps (bodies integrate).
  void AddPhysicsIntegrator(std::function<void(double step)> integrate);
  // The same for an integrator that is a function of its owner, which the step then
  // reaches in one call: `step(owner, seconds)`. The owner outlives the engine's steps.
  void AddPhysicsIntegrator(void (*step)(void* owner, double seconds), void* owner);
  // Called once per frame in the sequence step (web requests progress here), in the
  // order added, for as long as the handle is held.
  [[nodiscard]] FrameDriverHandle AddFrameDriver(std::function<void()> drive);

  // --- kits: one installed implementation per kit interface K ---
  // Every kit is installed and found the same way. Whoever assembles the engine
  // installs an implementation (`InstallKit<GameServices>(std::make_unique<
  // OnlineGameServices>(engine))`); a test may install its own. Components reach the
  // interface (`Kit<GameServices>()`); a driver or a test that needs the implementation
  // itself names it (`InstalledKit<OnlineGameServices>()`), and each implementation
  // names its interface (`using Interface = GameServices;`).
  // Installs `kit` as this engine's K, replacing an installed one (which is destroyed),
  // and returns it.
  template <class K, std::derived_from<K> Impl>
  Impl& InstallKit(std::unique_ptr<Impl> kit) {
    HM_CHECK(kit != nullptr, "a kit installed is an implementation, not nothing");
    Impl& installed = *kit;
    kits_[typeid(K)] = std::shared_ptr<void>(std::unique_ptr<K>(std::move(kit)));
    return installed;
  }
  // The installed kit of Impl's interface, which must be an Impl.
  template <class Impl>
  Impl& InstalledKit() const {
    auto* kit = dynamic_cast<Impl*>(&Kit<typename Impl::Interface>());
    HM_CHECK(kit != nullptr, "the installed kit is the implementation asked for");
    return *kit;
  }
  // The installed kit, or nullptr.
  template <class K>
  K* FindKit() const {
    const auto it = kits_.find(typeid(K));
    return it == kits_.end() ? nullptr : static_cast<K*>(it->second.get());
  }
  // The installed kit; asking for one nobody installed is a fault of the assembly.
  template <class K>
  K& Kit() const {
    K* kit = FindKit<K>();
    HM_CHECK(kit != nullptr, "the kit asked for is installed in this engine");
    return *kit;
  }

  // --- engine-scoped values: what the game's classes hold once for all their
  // instances (single-instance slots, pacing state, switches). One per engine, so one
  // per process in the game and a fresh one for each engine in a test. ---
  // This engine's one T, made by `make(*this)` (returning std::unique_ptr<T>) on first
  // use; it lives until the engine's objects are gone.
  template <class T, class Make>
  T& Scoped(Make&& make) {
    auto it = scoped_.find(typeid(T));
    if (it == scoped_.end()) {
      std::unique_ptr<T> made = std::forward<Make>(make)(*this);
      HM_CHECK(made != nullptr, "an engine-scoped value is made, not nothing");
      it = scoped_.emplace(typeid(T), std::shared_ptr<void>(std::move(made))).first;
    }
    return *static_cast<T*>(it->second.get());
  }
  template <std::default_initializable T>
  T& Scoped() {
    return Scoped<T>([](Engine&) { return std::make_unique<T>(); });
  }

  bool IsBuildingScene() const { return building_ != nullptr; }

 private:
  // --- only the core itself calls these: the objects, components, transforms and
  // sequences whose lifecycle the engine runs. How the frame keeps its passes, its
  // waiting list and its timers is core/detail/FramePasses.h, the component arena's
  // core/detail/ComponentArena.h: core's own, seen by no caller. ---
  friend class Component;
  friend class SceneObject;
  friend class Transform;
  friend void detail::ParkGameTimer(Engine&, const std::shared_ptr<detail::SequenceControl>&, double);
  friend void detail::ParkRealTimer(Engine&, const std::shared_ptr<detail::SequenceControl>&, double);
  friend void detail::MakeReady(Engine&, const std::weak_ptr<detail::SequenceControl>&);
  void ParkGameTimer(std::weak_ptr<detail::SequenceControl> c, double seconds);
  void ParkRealTimer(std::weak_ptr<detail::SequenceControl> c, double seconds);
  void MakeReady(std::weak_ptr<detail::SequenceControl> c);
  void Register(Component& c);
  void Unregister(Component& c);
  void Refresh(Component& c);
  void RequestDestroy(SceneObject& o) { destroyQueue_.push_back(o); }
  // After Transform::SetParent: an object of a scene still coming to life that was
  // moved out of the part yet to be woken is woken now; any other has its steps follow
  // its new activity.
  void Moved(SceneObject& o);
  // Counts changes that may turn an object's activity off (hidden, moved, torn down);
  // objects keep their activity against it, so that a deep chain is not walked per step.
  std::uint64_t HierarchyVersion() const { return hierarchyVersion_; }
  void HierarchyChanged() { ++hierarchyVersion_; }
  void ObjectsChanged() { ++objectsVersion_; }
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

  Log log_;
  Random random_;
  std::unique_ptr<SaveStore> save_;
  std::unique_ptr<PreferencesStore> preferences_;
  std::vector<SceneEntry> buildList_;
  std::unique_ptr<Scene> active_;
  Scene kept_{"kept", -1};
  Scene* building_ = nullptr;
  Scene* waking_ = nullptr;  // the scene whose objects are being brought to life
  std::optional<int> pendingLoad_;

  std::vector<Component*> registry_;  // creation order; nullptr where removed
  // The every-frame and physics passes, the first-frame pass's waiting list, the
  // sequences' timers.
  std::unique_ptr<detail::FramePasses> passes_;
  bool registryHasHoles_ = false;
  std::uint64_t hierarchyVersion_ = 1;
  std::uint64_t objectsVersion_ = 1;
  std::vector<Ref<SceneObject>> destroyQueue_;

  float timeScale_ = 1;
  double gameTime_ = 0, frameTime_ = 0, realTime_ = 0, physicsAccumulator_ = 0;
  double fixedStep_ = 0.02;
  int targetFrameRate_ = 30;
  std::int64_t frame_ = 0;

  struct Integrator {
    void (*step)(void* owner, double seconds);
    void* owner;
  };
  std::vector<Integrator> physicsIntegrators_;
  // Those given as function objects, each in a place of its own, so that one added
  // while another runs moves none.
  std::vector<std::unique_ptr<const std::function<void(double)>>> integratorFunctions_;
  // Shared with their handles: one whose handle is gone is skipped, then dropped once
  // no walk of the list is under way (a driver may run frames of its own).
  std::vector<std::shared_ptr<detail::FrameDriverSlot>> frameDrivers_;
  std::shared_ptr<std::size_t> runningDrivers_ = std::make_shared<std::size_t>(0);
  int drivingWalks_ = 0;
  std::unordered_map<std::type_index, std::shared_ptr<void>> kits_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> scoped_;
};

}  // namespace hm
