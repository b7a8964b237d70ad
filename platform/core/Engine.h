// The engine: owns the loaded scenes, time, log, random source, stores and kits,
// and runs the frame. One per game process; tests make one per test.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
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
struct EngineState;
EngineState& StateOf(Engine& engine);
const EngineState& StateOf(const Engine& engine);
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

  Log& GetLog();
  Random& GetRandom();
  SaveStore& Save();
  PreferencesStore& Preferences();

  // --- scenes ---
  void SetBuildList(std::vector<SceneEntry> list);
  const std::vector<SceneEntry>& BuildList() const;
  // Happens at the start of the next frame.
  void LoadScene(int buildIndex);
  // Build index of the loaded scene, -1 before the first load.
  int ActiveSceneIndex() const;
  Scene* ActiveScene() const;
  Scene& KeptScene();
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
    return static_cast<T*>(FindFirstCast([](Component* c) -> void* { return dynamic_cast<T*>(c); }));
  }
  // Object of the loaded scenes with this scene-file id, or nullptr.
  SceneObject* FindById(std::string_view id) const;
  void ForEachObject(const std::function<void(SceneObject&)>& visit) const;

  // --- time (seconds) ---
  float TimeScale() const;
  void SetTimeScale(float scale);
  double GameTime() const;   // scaled, since start
  double FrameTime() const;  // last frame's length in game time
  double RealTime() const;   // unscaled, runs at time scale 0
  std::int64_t FrameCount() const;
  // Every object this engine has made so far: a front keeping a table of objects (the web
  // view) knows without walking the scene that none came.
  std::uint64_t ObjectsMade() const;
  int TargetFrameRate() const;
  void SetTargetFrameRate(int framesPerSecond);
  // Headless frame length: 1 / target frame rate (30 when the target is not positive).
  double FrameLength() const;
  // Catch-up bound: game time a frame brings beyond this many fixed steps is dropped.
  static constexpr int kMaxPhysicsStepsPerFrame = 100;
  double FixedStep() const;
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
    PutKit(typeid(K), std::shared_ptr<void>(std::unique_ptr<K>(std::move(kit))));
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
    return static_cast<K*>(FindKitOf(typeid(K)));
  }
  // The installed kit; asking for one nobody installed is a fault of the assembly.
  template <class K>
  K& Kit() const {
    K* kit = FindKit<K>();
    HM_CHECK(kit != nullptr, "the kit asked for is installed in this engine");
    return *kit;
  }

  // --- engine-scoped values: state held once per engine (the physics world, the web
  // client, the input, the kits' trace). The game's class-level values (single-instance
  // slots, pacing state, switches: what a class holds once for all its instances) are kept
  // here too, through game/ClassLevel.h. One per engine, so one per process in the game
  // and a fresh one for each engine in a test. ---
  // This engine's one T, made by `make(*this)` (returning std::unique_ptr<T>) on first
  // use; it lives until the engine's objects are gone.
  template <class T, class Make>
  T& Scoped(Make&& make) {
    if (void* found = FindScopedOf(typeid(T))) return *static_cast<T*>(found);
    std::unique_ptr<T> made = std::forward<Make>(make)(*this);
    HM_CHECK(made != nullptr, "an engine-scoped value is made, not nothing");
    return *static_cast<T*>(PutScoped(typeid(T), std::shared_ptr<void>(std::move(made))));
  }
  template <std::default_initializable T>
  T& Scoped() {
    return Scoped<T>([](Engine&) { return std::make_unique<T>(); });
  }

  bool IsBuildingScene() const;

 private:
  // How the engine keeps its scenes, passes, timers, kits and clock is core's own
  // (core/detail/EngineState.h): a caller sees none of it, and a change to it
  // rebuilds core alone.
  friend detail::EngineState& detail::StateOf(Engine& engine);
  friend const detail::EngineState& detail::StateOf(const Engine& engine);
  // The first component of the loaded scenes, on an active object, for which `cast`
  // gives an address; that address.
  void* FindFirstCast(void* (*cast)(Component*)) const;
  void* FindKitOf(const std::type_info& kit) const;
  void PutKit(const std::type_info& kit, std::shared_ptr<void> installed);
  void* FindScopedOf(const std::type_info& type) const;
  void* PutScoped(const std::type_info& type, std::shared_ptr<void> made);

  std::unique_ptr<detail::EngineState> state_;
};

}  // namespace hm
