#include "core/Engine.h"

#include "core/detail/EngineState.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

namespace hm {

Engine::Engine(EngineOptions options) : state_(std::make_unique<detail::EngineState>(*this, options)) {}

detail::EngineState::EngineState(Engine& owner, EngineOptions& options) : engine(owner), random(options.seed) {
  save = options.openSave ? options.openSave(log) : MakeMemorySaveStore(log);
  preferences = options.openPreferences ? options.openPreferences(log) : MakeMemoryPreferencesStore(log);
  HM_CHECK(save && preferences, "the store openers return a store");
  // Objects made before the first load live in an untitled scene.
  active = std::make_unique<Scene>("", -1);
}

Engine::~Engine() {
  detail::EngineState& s = *state_;
  // Steps may make objects, or move them from one scene to the other: until none is left.
  auto untouched = [](const Scene* scene) {
    return scene && std::any_of(scene->roots_.begin(), scene->roots_.end(), [](const auto& r) { return !r->tornDown_; });
  };
  while (untouched(s.active.get()) || untouched(&s.kept)) {
    if (s.active) s.TeardownAll(s.active->roots_);
    s.TeardownAll(s.kept.roots_);
  }
  if (s.active) s.active->roots_.clear();
  s.kept.roots_.clear();
  s.kits.clear();
  s.scoped.clear();
}

void Engine::LoadScene(int buildIndex) { state_->pendingLoad = buildIndex; }

std::unique_ptr<Scene> Engine::BuildDetached(const std::function<bool(Engine&)>& build, bool* ok) {
  detail::EngineState& s = *state_;
  auto scene = std::make_unique<Scene>("detached", -1);
  Scene* outer = s.building;
  s.building = scene.get();
  PlaceComponentsIn place(s.building);
  const bool built = build(*this);
  s.building = outer;
  if (ok) *ok = built;
  return scene;
}

SceneObject& Engine::CreateObject(std::string name, SceneObject* parent) {
  detail::EngineState& s = *state_;
  auto owned = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject& o = *owned;
  o.dormant_ = s.building != nullptr;
  if (parent) {
    o.parent_ = parent;
    o.scene_ = parent->scene_;
    parent->children_.push_back(std::move(owned));
  } else {
    Scene* scene = s.building ? s.building : s.active.get();
    o.scene_ = scene;
    scene->roots_.push_back(std::move(owned));
  }
  return o;
}

SceneObject* Engine::FindById(std::string_view id) const {
  SceneObject* found = nullptr;
  ForEachObject([&](SceneObject& o) {
    if (!found && o.id == id) found = &o;
  });
  return found;
}

void Engine::ForEachObject(const std::function<void(SceneObject&)>& visit) const {
  const detail::EngineState& s = *state_;
  std::vector<SceneObject*> stack;
  for (const Scene* scene : {static_cast<const Scene*>(s.active.get()), &s.kept}) {
    if (!scene) continue;
    for (auto it = scene->roots_.rbegin(); it != scene->roots_.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
      SceneObject* o = stack.back();
      stack.pop_back();
      visit(*o);
      for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
    }
  }
}

void Engine::SetTimeScale(float scale) {
  detail::EngineState& s = *state_;
  if (!(scale >= 0) || !std::isfinite(scale)) {
    s.log.Error("time scale must be a finite number of at least 0, got " + std::to_string(scale));
    return;
  }
  s.timeScale = scale;
}

double Engine::FrameLength() const {
  const int rate = state_->targetFrameRate;
  return 1.0 / (rate > 0 ? rate : 30);
}

void Engine::SetFixedStep(double seconds) {
  detail::EngineState& s = *state_;
  if (seconds > 0 && std::isfinite(seconds)) s.fixedStep = seconds;
}

void Engine::AddPhysicsIntegrator(std::function<void(double)> integrate) {
  detail::EngineState& s = *state_;
  s.integratorFunctions.push_back(std::make_unique<const std::function<void(double)>>(std::move(integrate)));
  AddPhysicsIntegrator([](void* f, double seconds) { (*static_cast<const std::function<void(double)>*>(f))(seconds); },
                       const_cast<std::function<void(double)>*>(s.integratorFunctions.back().get()));
}

void Engine::AddPhysicsIntegrator(void (*step)(void*, double), void* owner) {
  state_->physicsIntegrators.push_back({step, owner});
}

FrameDriverHandle Engine::AddFrameDriver(std::function<void()> drive) {
  detail::EngineState& s = *state_;
  auto slot = std::make_shared<detail::FrameDriverSlot>(detail::FrameDriverSlot{std::move(drive), s.runningDrivers});
  ++*s.runningDrivers;
  s.frameDrivers.push_back(slot);
  return FrameDriverHandle(std::move(slot));
}

void detail::EngineState::Step(Component& c, void (Component::*step)(), const char* what) {
  try {
    (c.*step)();
  } catch (const std::exception& e) {
    StepFailed(c, what, e.what());
  } catch (...) {
    StepFailed(c, what, nullptr);
  }
}

void detail::EngineState::StepFailed(Component& c, const char* what, const char* why) {
  log.Error(std::string(what) + " step of a component on '" + c.Object().name + "' failed" +
             (why ? std::string(": ") + why : std::string()));
}

void detail::EngineState::AwaitFirstFrame(Component& c) {
  if (c.awaitingFirstFrame_) return;
  c.awaitingFirstFrame_ = true;
  // In creation order, as the pass goes; nearly always at the end.
  auto at = passes.WaitingPlace(c.registryIndex_);
  if (at != passes.waiting.end() && at->component == &c) return;  // passed over in this frame's pass: kept for the next
  const auto offset = static_cast<std::size_t>(at - passes.waiting.begin());
  passes.waiting.insert(at, {c.registryIndex_, &c});
  // Before the pass's place: it comes to that one next frame, as if the pass had
  // walked every component in creation order.
  if (passes.startingAt && offset <= *passes.startingAt) ++*passes.startingAt;
}

void detail::EngineState::StartWaiting() {
  const std::size_t made = registry.size();  // components made during a step start next frame
  passes.startingAt = 0;
  for (std::size_t& i = *passes.startingAt; i < passes.waiting.size(); ++i) {
    const Waiting w = passes.waiting[i];
    if (w.order >= made) break;
    if (!w.component || !w.component->awaitingFirstFrame_) continue;
    Component& c = *w.component;
    c.awaitingFirstFrame_ = false;
    if (!c.enableDelivered_) continue;  // disabled since: waits again once enabled
    c.started_ = true;
    PassesFollow(c);
    if (c.steps_ & kFirstFrameStep) Step(c, &Component::OnFirstFrame, "first-frame");
  }
  passes.startingAt.reset();
  std::erase_if(passes.waiting, [](const Waiting& w) { return !w.component || !w.component->awaitingFirstFrame_; });
}

void detail::EngineState::Register(Component& c) {
  // The pass lists are no longer than the registry: its count bounds every place.
  HM_CHECK(registry.size() < std::numeric_limits<std::uint32_t>::max(),
           "an engine holds fewer components than a component's places count");
  c.registryIndex_ = static_cast<std::uint32_t>(registry.size());
  registry.push_back(&c);
  if (c.steps_ & kFrameStep) passes.frame.Add(c, c.frameSlot_);
  if (c.steps_ & kPhysicsStep) passes.physics.Add(c, c.physicsSlot_);
}

void detail::EngineState::PassesFollow(Component& c) {
  const bool runs = c.enableDelivered_ && c.started_;
  if (PassEntry* e = passes.frame.Find(c, c.frameSlot_)) e->runs = runs;
  if (PassEntry* e = passes.physics.Find(c, c.physicsSlot_)) e->runs = runs;
}

void detail::EngineState::Unregister(Component& c) {
  if (c.registryIndex_ < registry.size() && registry[c.registryIndex_] == &c) {
    registry[c.registryIndex_] = nullptr;
    registryHasHoles = true;
  }
  if (PassEntry* e = passes.frame.Find(c, c.frameSlot_)) *e = {nullptr, false};
  if (PassEntry* e = passes.physics.Find(c, c.physicsSlot_)) *e = {nullptr, false};
  // Left in place, emptied, so that a scene of many going before its first frame
  // costs no more per component than one of few; the place keeps every index valid,
  // also that of a first-frame pass under way.
  if (auto at = passes.WaitingPlace(c.registryIndex_); at != passes.waiting.end() && at->component == &c)
    at->component = nullptr;
}

void detail::EngineState::Refresh(Component& c) {
  SceneObject& o = *c.object_;
  if (o.dormant_) return;
  if (!c.created_ && o.IsActive()) {
    c.created_ = true;
    Step(c, &Component::OnCreate, "creation");
  }
  // The creation step may have hidden the object or disabled the component.
  const bool want = c.created_ && c.enabled_ && o.IsActive();
  if (want && !c.enableDelivered_) {
    c.enableDelivered_ = true;
    PassesFollow(c);
    if (!c.started_) AwaitFirstFrame(c);
    Step(c, &Component::OnEnable, "enable");
  } else if (!want && c.enableDelivered_) {
    c.enableDelivered_ = false;
    PassesFollow(c);
    Step(c, &Component::OnDisable, "disable");
  }
}

void detail::EngineState::Teardown(SceneObject& o) {
  // Once only: an object may be queued with one of its ancestors.
  if (o.tornDown_) return;
  TeardownOne(o);
  TeardownAll(o.children_);
}

void detail::EngineState::TeardownOne(SceneObject& o) {
  o.tornDown_ = true;
  o.dormant_ = true;  // no further steps for this object, whatever happens below
  HierarchyChanged();
  for (std::size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.enableDelivered_) {
      c.enableDelivered_ = false;
      PassesFollow(c);
      Step(c, &Component::OnDisable, "disable");
    }
    if (c.created_) Step(c, &Component::OnDestroy, "destroy");
    c.EndSequences();
  }
}

void detail::EngineState::TeardownAll(std::vector<std::unique_ptr<SceneObject>>& list) {
  // Depth first, parents before children, with a stack of our own: a parent chain
  // may be far deeper than the call stack. A step that moves an earlier object out
  // shifts the rest down: stay on an index until the object there is torn down, or
  // none would be passed over.
  struct Level {
    std::vector<std::unique_ptr<SceneObject>>* list;
    std::size_t next;
  };
  std::vector<Level> stack{{&list, 0}};
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next >= level.list->size()) {
      stack.pop_back();
      continue;
    }
    SceneObject& o = *(*level.list)[level.next];
    if (o.tornDown_) {
      ++level.next;
      continue;
    }
    TeardownOne(o);
    stack.push_back({&o.children_, 0});
  }
}

void detail::EngineState::Moved(SceneObject& o) {
  const bool loaded = o.scene_ == active.get() || o.scene_ == &kept;
  if (o.dormant_ && !o.tornDown_ && loaded && !building && (!o.parent_ || !o.parent_->dormant_)) Awaken(o);
  else o.RefreshSubtree();
}

void detail::EngineState::Awaken(SceneObject& root) {
  // Depth first, parents before children, with a stack of our own: a parent chain
  // may be far deeper than the call stack.
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject& o = *stack.back();
    stack.pop_back();
    o.dormant_ = false;
    for (std::size_t i = 0; i < o.components_.size(); ++i) Refresh(*o.components_[i]);
    // Taken now, as a creation step may re-parent or add children.
    for (auto it = o.children_.rbegin(); it != o.children_.rend(); ++it) stack.push_back(it->get());
  }
}

void detail::EngineState::DoLoad(int buildIndex) {
  if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= buildList.size() ||
      !buildList[static_cast<std::size_t>(buildIndex)].build) {
    log.Error("no scene with build index " + std::to_string(buildIndex) + " in the build list");
    return;
  }
  const SceneEntry& entry = buildList[static_cast<std::size_t>(buildIndex)];
  // Built, dormant, before the loaded scene goes: a faulty scene must change nothing.
  auto next = std::make_unique<Scene>(entry.name, buildIndex);
  building = next.get();
  bool ok = false;
  try {
    PlaceComponentsIn place(building);
    ok = entry.build(engine);
  } catch (const std::exception& e) {
    log.Error("scene " + std::to_string(buildIndex) + " '" + entry.name + "': " + e.what());
  } catch (...) {  // reported below with every other failed build
  }
  building = nullptr;
  if (!ok) {
    next->roots_.clear();  // never brought to life
    CompactRegistry();
    log.Error("scene " + std::to_string(buildIndex) + " '" + entry.name + "' could not be loaded");
    if (engine.onSceneLoaded) engine.onSceneLoaded(*next, false);
    return;
  }
  if (active) {
    TeardownAll(active->roots_);
    active.reset();
  }
  active = std::move(next);
  CompactRegistry();
  if (engine.onSceneLoaded) engine.onSceneLoaded(*active, true);
  std::vector<SceneObject*> roots;
  for (auto& r : active->roots_) roots.push_back(r.get());
  waking = active.get();
  for (SceneObject* r : roots) Awaken(*r);
  waking = nullptr;
}

void Engine::Frame(double realSeconds) {
  detail::EngineState& s = *state_;
  ++s.frame;
  s.log.frame = s.frame;

  if (s.pendingLoad) {
    const int index = *s.pendingLoad;
    s.pendingLoad.reset();
    s.DoLoad(index);
  }

  s.realTime += realSeconds;
  s.frameTime = realSeconds * s.timeScale;
  s.gameTime += s.frameTime;
  s.physicsAccumulator += s.frameTime;

  if (!s.passes.waiting.empty()) s.StartWaiting();

  // Tolerance so that accumulated frame lengths that sum to a step count as one.
  constexpr double kSlack = 1e-9;
  for (int steps = 0; s.physicsAccumulator + kSlack >= s.fixedStep; ++steps) {
    if (steps == kMaxPhysicsStepsPerFrame) {
      // Game time beyond the catch-up bound is not simulated: a huge time scale or a
      // long stall slows the simulation down instead of stalling the game for hours.
      s.physicsAccumulator = std::fmod(s.physicsAccumulator, s.fixedStep);
      break;
    }
    s.physicsAccumulator -= s.fixedStep;
    s.passes.physics.Walk([](Component& c) { c.OnPhysicsStep(); },
                          [&s](Component& c, const char* why) { s.StepFailed(c, "physics", why); });
    for (std::size_t i = 0; i < s.physicsIntegrators.size(); ++i) {
      const detail::EngineState::Integrator next = s.physicsIntegrators[i];  // a copy: the call may add another, moving the list
      next.step(next.owner, s.fixedStep);
    }
  }

  s.passes.frame.Walk([](Component& c) { c.OnFrame(); },
                      [&s](Component& c, const char* why) { s.StepFailed(c, "every-frame", why); });

  // A frame with no timers, no sequence ready and every driver resting has nothing to resume.
  const detail::FramePasses& passes = s.passes;
  if (!passes.gameTimers.empty() || !passes.realTimers.empty() || !passes.ready.empty() || *s.runningDrivers > 0)
    s.ResumeSequences();
  if (!s.destroyQueue.empty()) s.RemoveDestroyed();
  if (s.registryHasHoles) s.CompactRegistry();
}

void Engine::RunFrames(int count) {
  for (int i = 0; i < count; ++i) Frame();
}

void Engine::RunSeconds(double seconds) {
  detail::EngineState& s = *state_;
  if (!std::isfinite(seconds)) {
    s.log.Error("cannot run for " + std::to_string(seconds) + " seconds: not a finite number");
    return;
  }
  // Counted before any runs, so that a huge frame rate is refused, not run for hours.
  const double needed = std::ceil(seconds / FrameLength() - 1e-6);
  if (needed > static_cast<double>(kMaxFramesPerRun)) {
    s.log.Error("cannot run for " + std::to_string(seconds) + " seconds: " +
                std::to_string(static_cast<std::int64_t>(needed)) + " frames at " + std::to_string(s.targetFrameRate) +
                " fps, and a run is at most " + std::to_string(kMaxFramesPerRun) + " frames");
    return;
  }
  const double end = s.realTime + seconds;
  // Slack against rounding: 1 s at 30 fps is exactly 30 frames. The frame rate may
  // change while the frames run, so the bound holds here too.
  for (std::int64_t n = 0; s.realTime + 1e-9 < end; ++n) {
    if (n == kMaxFramesPerRun) {
      s.log.Error("stopped a run after " + std::to_string(n) + " frames, short of the time asked");
      return;
    }
    Frame();
  }
}

void detail::EngineState::MakeReady(std::weak_ptr<SequenceControl> c) { passes.ready.push_back(std::move(c)); }

void detail::EngineState::ParkGameTimer(std::weak_ptr<SequenceControl> c, double seconds) {
  passes.gameTimers.push(Timer{gameTime + std::max(0.0, seconds), passes.timerOrder++, frame, std::move(c)});
}

void detail::EngineState::ParkRealTimer(std::weak_ptr<SequenceControl> c, double seconds) {
  passes.realTimers.push(Timer{realTime + std::max(0.0, seconds), passes.timerOrder++, frame, std::move(c)});
}

void detail::EngineState::ResumeSequences() {
  // Most frames have no timer due and no sequence to resume: those cost a test each.
  if (!passes.gameTimers.empty()) passes.CollectDue(passes.gameTimers, gameTime, frame);
  if (!passes.realTimers.empty()) passes.CollectDue(passes.realTimers, realTime, frame);
  auto drain = [this] {
    while (!passes.ready.empty()) {
      passes.resuming.swap(passes.ready);
      for (auto& w : passes.resuming) {
        auto c = w.lock();
        if (c && c->handle && !c->finished) c->handle.resume();
      }
      passes.resuming.clear();
    }
  };
  if (!passes.ready.empty()) drain();
  // Resting and dropped drivers are left in the list until a walk comes by.
  if (*runningDrivers > 0) WalkDrivers();
  if (!passes.ready.empty()) drain();
}

void detail::EngineState::WalkDrivers() {
  bool dropped = false;
  struct Walk {
    int& depth;
    ~Walk() { --depth; }
  } walk{++drivingWalks};
  for (std::size_t i = 0; i < frameDrivers.size(); ++i) {
    // By its own address: a driver may add another, moving the list, or drop its own handle.
    FrameDriverSlot& slot = *frameDrivers[i];
    if (!slot.dropped && !slot.resting) slot.drive();
    dropped = dropped || slot.dropped;
  }
  if (dropped && walk.depth == 1) std::erase_if(frameDrivers, [](const auto& d) { return d->dropped; });
}

void detail::EngineState::RemoveDestroyed() {
  while (!destroyQueue.empty()) {
    std::vector<Ref<SceneObject>> queue;
    queue.swap(destroyQueue);
    for (auto& r : queue)
      if (SceneObject* o = r.get()) Teardown(*o);
    for (auto& r : queue) {
      SceneObject* o = r.get();
      if (!o) continue;  // went with an ancestor
      auto& owner = o->parent_ ? o->parent_->children_ : o->scene_->roots_;
      auto it = std::find_if(owner.begin(), owner.end(), [&](const auto& p) { return p.get() == o; });
      if (it != owner.end()) owner.erase(it);
    }
  }
}

void detail::EngineState::CompactRegistry() {
  // Never under a pass that walks the lists: only a frame run from inside a step
  // could ask that, and it keeps the holes until a frame ends outside any pass.
  if (!registryHasHoles || passes.Walking()) return;
  std::erase(registry, nullptr);
  for (std::size_t i = 0; i < registry.size(); ++i) registry[i]->registryIndex_ = static_cast<std::uint32_t>(i);
  std::erase_if(passes.waiting, [](const Waiting& w) { return !w.component; });
  for (Waiting& w : passes.waiting) w.order = w.component->registryIndex_;
  passes.frame.CloseUp(&Component::frameSlot_);
  passes.physics.CloseUp(&Component::physicsSlot_);
  registryHasHoles = false;
}

Log& Engine::GetLog() { return state_->log; }
Random& Engine::GetRandom() { return state_->random; }
SaveStore& Engine::Save() { return *state_->save; }
PreferencesStore& Engine::Preferences() { return *state_->preferences; }
void Engine::SetBuildList(std::vector<SceneEntry> list) { state_->buildList = std::move(list); }
const std::vector<SceneEntry>& Engine::BuildList() const { return state_->buildList; }
int Engine::ActiveSceneIndex() const { return state_->active ? state_->active->BuildIndex() : -1; }
Scene* Engine::ActiveScene() const { return state_->active.get(); }
Scene& Engine::KeptScene() { return state_->kept; }
bool Engine::IsBuildingScene() const { return state_->building != nullptr; }
float Engine::TimeScale() const { return state_->timeScale; }
double Engine::GameTime() const { return state_->gameTime; }
double Engine::FrameTime() const { return state_->frameTime; }
double Engine::RealTime() const { return state_->realTime; }
std::int64_t Engine::FrameCount() const { return state_->frame; }
std::uint64_t Engine::ObjectsMade() const { return state_->objectsMade; }
int Engine::TargetFrameRate() const { return state_->targetFrameRate; }
void Engine::SetTargetFrameRate(int framesPerSecond) { state_->targetFrameRate = framesPerSecond; }
double Engine::FixedStep() const { return state_->fixedStep; }

void* Engine::FindFirstCast(void* (*cast)(Component*)) const {
  for (Component* c : state_->registry)
    if (void* t = cast(c); t && c->Object().IsActive()) return t;
  return nullptr;
}

void* Engine::FindKitOf(const std::type_info& kit) const {
  const auto it = state_->kits.find(kit);
  return it == state_->kits.end() ? nullptr : it->second.get();
}

void Engine::PutKit(const std::type_info& kit, std::shared_ptr<void> installed) {
  state_->kits[kit] = std::move(installed);
}

void* Engine::FindScopedOf(const std::type_info& type) const {
  const auto it = state_->scoped.find(type);
  return it == state_->scoped.end() ? nullptr : it->second.get();
}

void* Engine::PutScoped(const std::type_info& type, std::shared_ptr<void> made) {
  return state_->scoped.emplace(type, std::move(made)).first->second.get();
}

}  // namespace hm
