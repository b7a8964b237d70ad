#include "core/Engine.h"

#include "core/detail/FramePasses.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

namespace hm {

Engine::Engine(EngineOptions options) : random_(options.seed), passes_(std::make_unique<detail::FramePasses>()) {
  save_ = options.openSave ? options.openSave(log_) : MakeMemorySaveStore(log_);
  preferences_ = options.openPreferences ? options.openPreferences(log_) : MakeMemoryPreferencesStore(log_);
  HM_CHECK(save_ && preferences_, "the store openers return a store");
  // Objects made before the first load live in an untitled scene.
  active_ = std::make_unique<Scene>("", -1);
}

Engine::~Engine() {
  // Steps may make objects, or move them from one scene to the other: until none is left.
  auto untouched = [](const Scene* s) {
    return s && std::any_of(s->roots_.begin(), s->roots_.end(), [](const auto& r) { return !r->tornDown_; });
  };
  while (untouched(active_.get()) || untouched(&kept_)) {
    if (active_) TeardownAll(active_->roots_);
    TeardownAll(kept_.roots_);
  }
  if (active_) active_->roots_.clear();
  kept_.roots_.clear();
  kits_.clear();
  scoped_.clear();
}

void Engine::LoadScene(int buildIndex) { pendingLoad_ = buildIndex; }

std::unique_ptr<Scene> Engine::BuildDetached(const std::function<bool(Engine&)>& build, bool* ok) {
  auto scene = std::make_unique<Scene>("detached", -1);
  Scene* outer = building_;
  building_ = scene.get();
  PlaceComponentsIn place(building_);
  const bool built = build(*this);
  building_ = outer;
  if (ok) *ok = built;
  return scene;
}

SceneObject& Engine::CreateObject(std::string name, SceneObject* parent) {
  auto owned = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject& o = *owned;
  o.dormant_ = building_ != nullptr;
  if (parent) {
    o.parent_ = parent;
    o.scene_ = parent->scene_;
    parent->children_.push_back(std::move(owned));
  } else {
    Scene* s = building_ ? building_ : active_.get();
    o.scene_ = s;
    s->roots_.push_back(std::move(owned));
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
  std::vector<SceneObject*> stack;
  for (const Scene* s : {static_cast<const Scene*>(active_.get()), &kept_}) {
    if (!s) continue;
    for (auto it = s->roots_.rbegin(); it != s->roots_.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
      SceneObject* o = stack.back();
      stack.pop_back();
      visit(*o);
      for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
    }
  }
}

void Engine::SetTimeScale(float scale) {
  if (!(scale >= 0) || !std::isfinite(scale)) {
    log_.Error("time scale must be a finite number of at least 0, got " + std::to_string(scale));
    return;
  }
  timeScale_ = scale;
}

double Engine::FrameLength() const { return 1.0 / (targetFrameRate_ > 0 ? targetFrameRate_ : 30); }

void Engine::SetFixedStep(double seconds) {
  if (seconds > 0 && std::isfinite(seconds)) fixedStep_ = seconds;
}

void Engine::AddPhysicsIntegrator(std::function<void(double)> integrate) {
  integratorFunctions_.push_back(std::make_unique<const std::function<void(double)>>(std::move(integrate)));
  AddPhysicsIntegrator([](void* f, double seconds) { (*static_cast<const std::function<void(double)>*>(f))(seconds); },
                       const_cast<std::function<void(double)>*>(integratorFunctions_.back().get()));
}

void Engine::AddPhysicsIntegrator(void (*step)(void*, double), void* owner) { physicsIntegrators_.push_back({step, owner}); }

FrameDriverHandle Engine::AddFrameDriver(std::function<void()> drive) {
  auto slot = std::make_shared<detail::FrameDriverSlot>(detail::FrameDriverSlot{std::move(drive), runningDrivers_});
  ++*runningDrivers_;
  frameDrivers_.push_back(slot);
  return FrameDriverHandle(std::move(slot));
}

void Engine::Step(Component& c, void (Component::*step)(), const char* what) {
  try {
    (c.*step)();
  } catch (const std::exception& e) {
    StepFailed(c, what, e.what());
  } catch (...) {
    StepFailed(c, what, nullptr);
  }
}

void Engine::StepFailed(Component& c, const char* what, const char* why) {
  log_.Error(std::string(what) + " step of a component on '" + c.Object().name + "' failed" +
             (why ? std::string(": ") + why : std::string()));
}

void Engine::AwaitFirstFrame(Component& c) {
  if (c.awaitingFirstFrame_) return;
  c.awaitingFirstFrame_ = true;
  detail::FramePasses& passes = *passes_;
  // In creation order, as the pass goes; nearly always at the end.
  auto at = passes.WaitingPlace(c.registryIndex_);
  if (at != passes.waiting.end() && at->component == &c) return;  // passed over in this frame's pass: kept for the next
  const auto offset = static_cast<std::size_t>(at - passes.waiting.begin());
  passes.waiting.insert(at, {c.registryIndex_, &c});
  // Before the pass's place: it comes to that one next frame, as if the pass had
  // walked every component in creation order.
  if (passes.startingAt && offset <= *passes.startingAt) ++*passes.startingAt;
}

void Engine::StartWaiting() {
  const std::size_t made = registry_.size();  // components made during a step start next frame
  detail::FramePasses& passes = *passes_;
  passes.startingAt = 0;
  for (std::size_t& i = *passes.startingAt; i < passes.waiting.size(); ++i) {
    const detail::Waiting w = passes.waiting[i];
    if (w.order >= made) break;
    if (!w.component || !w.component->awaitingFirstFrame_) continue;
    Component& c = *w.component;
    c.awaitingFirstFrame_ = false;
    if (!c.enableDelivered_) continue;  // disabled since: waits again once enabled
    c.started_ = true;
    PassesFollow(c);
    if (c.steps_ & detail::kFirstFrameStep) Step(c, &Component::OnFirstFrame, "first-frame");
  }
  passes.startingAt.reset();
  std::erase_if(passes.waiting, [](const detail::Waiting& w) { return !w.component || !w.component->awaitingFirstFrame_; });
}

void Engine::Register(Component& c) {
  // The pass lists are no longer than the registry: its count bounds every place.
  HM_CHECK(registry_.size() < std::numeric_limits<std::uint32_t>::max(),
           "an engine holds fewer components than a component's places count");
  c.registryIndex_ = static_cast<std::uint32_t>(registry_.size());
  registry_.push_back(&c);
  if (c.steps_ & detail::kFrameStep) passes_->frame.Add(c, c.frameSlot_);
  if (c.steps_ & detail::kPhysicsStep) passes_->physics.Add(c, c.physicsSlot_);
}

void Engine::PassesFollow(Component& c) {
  const bool runs = c.enableDelivered_ && c.started_;
  if (detail::PassEntry* e = passes_->frame.Find(c, c.frameSlot_)) e->runs = runs;
  if (detail::PassEntry* e = passes_->physics.Find(c, c.physicsSlot_)) e->runs = runs;
}

void Engine::Unregister(Component& c) {
  if (c.registryIndex_ < registry_.size() && registry_[c.registryIndex_] == &c) {
    registry_[c.registryIndex_] = nullptr;
    registryHasHoles_ = true;
  }
  if (detail::PassEntry* e = passes_->frame.Find(c, c.frameSlot_)) *e = {nullptr, false};
  if (detail::PassEntry* e = passes_->physics.Find(c, c.physicsSlot_)) *e = {nullptr, false};
  // Left in place, emptied, so that a scene of many going before its first frame
  // costs no more per component than one of few; the place keeps every index valid,
  // also that of a first-frame pass under way.
  if (auto at = passes_->WaitingPlace(c.registryIndex_); at != passes_->waiting.end() && at->component == &c)
    at->component = nullptr;
}

void Engine::Refresh(Component& c) {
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

void Engine::Teardown(SceneObject& o) {
  // Once only: an object may be queued with one of its ancestors.
  if (o.tornDown_) return;
  TeardownOne(o);
  TeardownAll(o.children_);
}

void Engine::TeardownOne(SceneObject& o) {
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

void Engine::TeardownAll(std::vector<std::unique_ptr<SceneObject>>& list) {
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

void Engine::Moved(SceneObject& o) {
  const bool loaded = o.scene_ == active_.get() || o.scene_ == &kept_;
  if (o.dormant_ && !o.tornDown_ && loaded && !building_ && (!o.parent_ || !o.parent_->dormant_)) Awaken(o);
  else o.RefreshSubtree();
}

void Engine::Awaken(SceneObject& root) {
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

void Engine::DoLoad(int buildIndex) {
  if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= buildList_.size() ||
      !buildList_[static_cast<std::size_t>(buildIndex)].build) {
    log_.Error("no scene with build index " + std::to_string(buildIndex) + " in the build list");
    return;
  }
  const SceneEntry& entry = buildList_[static_cast<std::size_t>(buildIndex)];
  // Built, dormant, before the loaded scene goes: a faulty scene must change nothing.
  auto next = std::make_unique<Scene>(entry.name, buildIndex);
  building_ = next.get();
  bool ok = false;
  try {
    PlaceComponentsIn place(building_);
    ok = entry.build(*this);
  } catch (const std::exception& e) {
    log_.Error("scene " + std::to_string(buildIndex) + " '" + entry.name + "': " + e.what());
  } catch (...) {  // reported below with every other failed build
  }
  building_ = nullptr;
  if (!ok) {
    next->roots_.clear();  // never brought to life
    CompactRegistry();
    log_.Error("scene " + std::to_string(buildIndex) + " '" + entry.name + "' could not be loaded");
    if (onSceneLoaded) onSceneLoaded(*next, false);
    return;
  }
  if (active_) {
    TeardownAll(active_->roots_);
    active_.reset();
  }
  active_ = std::move(next);
  CompactRegistry();
  if (onSceneLoaded) onSceneLoaded(*active_, true);
  std::vector<SceneObject*> roots;
  for (auto& r : active_->roots_) roots.push_back(r.get());
  waking_ = active_.get();
  for (SceneObject* r : roots) Awaken(*r);
  waking_ = nullptr;
}

void Engine::Frame(double realSeconds) {
  ++frame_;
  log_.frame = frame_;

  if (pendingLoad_) {
    const int index = *pendingLoad_;
    pendingLoad_.reset();
    DoLoad(index);
  }

  realTime_ += realSeconds;
  frameTime_ = realSeconds * timeScale_;
  gameTime_ += frameTime_;
  physicsAccumulator_ += frameTime_;

  if (!passes_->waiting.empty()) StartWaiting();

  // Tolerance so that accumulated frame lengths that sum to a step count as one.
  constexpr double kSlack = 1e-9;
  for (int steps = 0; physicsAccumulator_ + kSlack >= fixedStep_; ++steps) {
    if (steps == kMaxPhysicsStepsPerFrame) {
      // Game time beyond the catch-up bound is not simulated: a huge time scale or a
      // long stall slows the simulation down instead of stalling the game for hours.
      physicsAccumulator_ = std::fmod(physicsAccumulator_, fixedStep_);
      break;
    }
    physicsAccumulator_ -= fixedStep_;
    passes_->physics.Walk([](Component& c) { c.OnPhysicsStep(); },
                          [this](Component& c, const char* why) { StepFailed(c, "physics", why); });
    for (std::size_t i = 0; i < physicsIntegrators_.size(); ++i) {
      const Integrator next = physicsIntegrators_[i];  // a copy: the call may add another, moving the list
      next.step(next.owner, fixedStep_);
    }
  }

  passes_->frame.Walk([](Component& c) { c.OnFrame(); },
                      [this](Component& c, const char* why) { StepFailed(c, "every-frame", why); });

  // A frame with no timers, no sequence ready and every driver resting has nothing to resume.
  const detail::FramePasses& passes = *passes_;
  if (!passes.gameTimers.empty() || !passes.realTimers.empty() || !passes.ready.empty() || *runningDrivers_ > 0)
    ResumeSequences();
  if (!destroyQueue_.empty()) RemoveDestroyed();
  if (registryHasHoles_) CompactRegistry();
}

void Engine::RunFrames(int count) {
  for (int i = 0; i < count; ++i) Frame();
}

void Engine::RunSeconds(double seconds) {
  if (!std::isfinite(seconds)) {
    log_.Error("cannot run for " + std::to_string(seconds) + " seconds: not a finite number");
    return;
  }
  // Counted before any runs, so that a huge frame rate is refused, not run for hours.
  const double needed = std::ceil(seconds / FrameLength() - 1e-6);
  if (needed > static_cast<double>(kMaxFramesPerRun)) {
    log_.Error("cannot run for " + std::to_string(seconds) + " seconds: " +
               std::to_string(static_cast<std::int64_t>(needed)) + " frames at " + std::to_string(targetFrameRate_) +
               " fps, and a run is at most " + std::to_string(kMaxFramesPerRun) + " frames");
    return;
  }
  const double end = realTime_ + seconds;
  // Slack against rounding: 1 s at 30 fps is exactly 30 frames. The frame rate may
  // change while the frames run, so the bound holds here too.
  for (std::int64_t n = 0; realTime_ + 1e-9 < end; ++n) {
    if (n == kMaxFramesPerRun) {
      log_.Error("stopped a run after " + std::to_string(n) + " frames, short of the time asked");
      return;
    }
    Frame();
  }
}

void Engine::MakeReady(std::weak_ptr<detail::SequenceControl> c) { passes_->ready.push_back(std::move(c)); }

void Engine::ParkGameTimer(std::weak_ptr<detail::SequenceControl> c, double seconds) {
  passes_->gameTimers.push(detail::Timer{gameTime_ + std::max(0.0, seconds), passes_->timerOrder++, frame_, std::move(c)});
}

void Engine::ParkRealTimer(std::weak_ptr<detail::SequenceControl> c, double seconds) {
  passes_->realTimers.push(detail::Timer{realTime_ + std::max(0.0, seconds), passes_->timerOrder++, frame_, std::move(c)});
}

void Engine::ResumeSequences() {
  detail::FramePasses& passes = *passes_;
  // Most frames have no timer due and no sequence to resume: those cost a test each.
  if (!passes.gameTimers.empty()) passes.CollectDue(passes.gameTimers, gameTime_, frame_);
  if (!passes.realTimers.empty()) passes.CollectDue(passes.realTimers, realTime_, frame_);
  auto drain = [&passes] {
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
  if (*runningDrivers_ > 0) WalkDrivers();
  if (!passes.ready.empty()) drain();
}

void Engine::WalkDrivers() {
  bool dropped = false;
  struct Walk {
    int& depth;
    ~Walk() { --depth; }
  } walk{++drivingWalks_};
  for (std::size_t i = 0; i < frameDrivers_.size(); ++i) {
    // By its own address: a driver may add another, moving the list, or drop its own handle.
    detail::FrameDriverSlot& slot = *frameDrivers_[i];
    if (!slot.dropped && !slot.resting) slot.drive();
    dropped = dropped || slot.dropped;
  }
  if (dropped && walk.depth == 1) std::erase_if(frameDrivers_, [](const auto& d) { return d->dropped; });
}

void Engine::RemoveDestroyed() {
  while (!destroyQueue_.empty()) {
    std::vector<Ref<SceneObject>> queue;
    queue.swap(destroyQueue_);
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

void Engine::CompactRegistry() {
  // Never under a pass that walks the lists: only a frame run from inside a step
  // could ask that, and it keeps the holes until a frame ends outside any pass.
  if (!registryHasHoles_ || passes_->Walking()) return;
  std::erase(registry_, nullptr);
  for (std::size_t i = 0; i < registry_.size(); ++i) registry_[i]->registryIndex_ = static_cast<std::uint32_t>(i);
  std::erase_if(passes_->waiting, [](const detail::Waiting& w) { return !w.component; });
  for (detail::Waiting& w : passes_->waiting) w.order = w.component->registryIndex_;
  passes_->frame.CloseUp(&Component::frameSlot_);
  passes_->physics.CloseUp(&Component::physicsSlot_);
  registryHasHoles_ = false;
}

}  // namespace hm
