/*
 * Runs parsed commands on a live engine and renders its scene as text. Execute checks a command's
 * names, then hands it to its verb's run step, which gets the session itself and so reaches the
 * engine and the marks. MarkTimeAdvance notes the sizes of the log and the histories before frames
 * run, so that later lines can tell new entries from old by index. The look functions walk the
 * engine's objects through shared formatting helpers, and the snapshot kept in the session is the
 * base for the next report of changes.
 */
#include "Session.h"

#include <map>
#include <set>

#include "VerbSupport.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "kits/hud/PickupNotifier.h"
#include "media/AnimationPlayer.h"
#include "media/Animator.h"
#include "media/Controls.h"
#include "physics/TriggerVolume.h"
#include "core/Text.h"
#include "web/UrlOpener.h"

namespace hollowmere {

Session::Session(hm::Engine& engine, const hm::ComponentRegistry& registry)
    : engine_(engine), registry_(registry), lastLook_(TakeSnapshot(engine)) {}

// A command without a verb, or a verb without a check, passes.
hm::Status CheckNames(const Command& c, const hm::ComponentRegistry& registry) {
  if (!c.verb || !c.verb->checkNames) return {};
  return c.verb->checkNames(c, registry);
}

// A command whose names fail the check never reaches its verb's run step, so it fails without that
// step touching the engine.
Session::Result Session::Execute(const Command& c) {
  if (!c.verb) {
    Result r;
    r.ok = false;
    r.message = "not a parsed line";
    return r;
  }
  Result r;
  if (const hm::Status names = CheckNames(c, registry_); !names) {
    r.ok = false;
    r.message = names.Why();
  } else {
    r = c.verb->run(*this, c);
  }
  // Set last, because the result of run replaces the whole of r; a failed name check is marked
  // this way too.
  r.expectation = c.IsExpectation();
  return r;
}

void Session::MarkTimeAdvance() {
  // With 12 lines in the log the mark is 12, the index of the first line written afterwards.
  logMark_ = engine_.GetLog().Lines().size();
  // The lists are rebuilt each time. Old entries left in front would win the lookups below, which
  // return the first match.
  audioMarks_.clear();
  historyMarks_.clear();
  engine_.ForEachObject([&](hm::SceneObject& o) {
    for (const auto& comp : o.Components()) {
      // Audio sources have a list of their own, since History() does not cover them.
      if (auto* a = dynamic_cast<hm::AudioSource*>(comp.get())) audioMarks_.emplace_back(a, a->History().size());
      else if (const auto* h = History(*comp)) historyMarks_.emplace_back(comp.get(), h->size());
    }
  });
}

// Points at the component's own list, not a copy, so its size grows past the mark as entries are
// added.
const std::vector<std::string>* Session::History(const hm::Component& c) {
  if (auto* p = dynamic_cast<const hm::AnimationPlayer*>(&c)) return &p->Played();
  if (auto* a = dynamic_cast<const hm::Animator*>(&c)) return &a->Played();
  if (auto* n = dynamic_cast<const hm::PickupNotifier*>(&c)) return &n->Shown();
  return nullptr;
}

// Matches by address. A component that was not there at the last mark gets 0, so its whole history
// counts as new.
std::size_t Session::HistoryMark(const hm::Component& c) const {
  for (const auto& [ref, size] : historyMarks_)
    if (ref.get() == &c) return size;
  return 0;
}

// Before the first MarkTimeAdvance there are no marks, and each source gives 0.
std::size_t Session::AudioMark(const hm::AudioSource& source) const {
  for (const auto& [ref, size] : audioMarks_)
    if (ref.get() == &source) return size;
  return 0;
}

namespace {

int Depth(const hm::SceneObject& o) {
  int depth = 0;
  for (const hm::SceneObject* p = o.Parent(); p; p = p->Parent()) ++depth;
  return depth;
}

// Joins the parts as ": one, two", ready to follow a name. The result is empty when no component
// has anything to say, which Look takes as showing nothing.
std::string Describe(const hm::SceneObject& o) {
  std::string parts;
  for (const auto& comp : o.Components())
    if (std::string part = comp->Describe(); !part.empty()) parts += (parts.empty() ? ": " : ", ") + part;
  return parts;
}

// The id, and beside it the name a player reads when it says more than the id.
std::string Named(const hm::SceneObject& o, bool withName = true) {
  if (!withName || o.id.empty() || o.name.empty() || o.name == o.id) return ObjectKey(o.id, o.name);
  return o.id + " (" + o.name + ")";
}

std::string ObjectLine(const hm::SceneObject& o, int depth, const std::string& parts, bool withName) {
  // An object at depth 2 is indented by six spaces.
  return std::string(static_cast<std::size_t>(2 + 2 * depth), ' ') + Named(o, withName) + parts + "\n";
}

std::string SceneLine(const hm::Engine& engine) {
  if (const hm::Scene* s = engine.ActiveScene(); s && engine.ActiveSceneIndex() >= 0)
    return "scene " + std::to_string(engine.ActiveSceneIndex()) + " " + hm::QuoteText(s->Name()) + "\n";
  return "no scene loaded\n";
}

}  // namespace

std::string Session::Look(bool all) const {
  std::string out = SceneLine(engine_);
  // Objects that show something, with the parents that place them; the rest (markers,
  // volumes, managers) is counted.
  std::vector<std::pair<hm::SceneObject*, std::string>> active;
  std::set<const hm::SceneObject*> wanted;
  engine_.ForEachObject([&](hm::SceneObject& o) {
    if (!o.IsActive()) return;
    active.emplace_back(&o, Describe(o));
    // The climb stops at the first object already wanted, because its own parents were added along
    // with it.
    if (all || !active.back().second.empty())
      for (const hm::SceneObject* p = &o; p && wanted.insert(p).second; p = p->Parent()) {
      }
  });
  // An id more objects have names the first of them for every line: each says whether it is that one.
  std::map<std::string, std::size_t> sharing;
  // Counts inactive objects too, so an active object that shares its id with a hidden one is still
  // marked.
  engine_.ForEachObject([&](hm::SceneObject& o) { ++sharing[o.id]; });
  auto shared = [&](const hm::SceneObject& o) -> std::string {
    // Objects without an id are not treated as sharing one.
    const std::size_t n = o.id.empty() ? 0 : sharing[o.id];
    if (n < 2) return {};
    return " (id of " + std::to_string(n) + " objects: " +
           (engine_.FindById(o.id) == &o ? "scripts reach this one)" : "scripts reach another)");
  };
  std::size_t quiet = 0;
  for (const auto& [o, parts] : active) {
    // An object with a shared id gets a line even if it shows nothing, so that the clash is
    // visible; the others are only counted.
    if (wanted.count(o) || !shared(*o).empty()) out += ObjectLine(*o, Depth(*o), shared(*o) + parts, displayNames);
    else ++quiet;
  }
  if (quiet)
    out += "  and " + std::to_string(quiet) + " more active object" + (quiet == 1 ? "" : "s") +
           " that show nothing (look all lists them, look ID shows one)\n";
  // Pages are not on screen, but a headless run has no other way to show what the player left for.
  for (const std::string& url : hm::UrlOpener::Of(engine_).Opened()) out += "opened " + hm::QuoteText(url) + "\n";
  return out;
}

// Walks the subtree depth first with its own stack, printing each object before its children.
hm::Result<std::string> Session::LookAt(const std::string& id) const {
  const hm::SceneObject* top = engine_.FindById(id);
  if (!top) {
    std::string why = "no object with id '" + id + "' in the scene";
    if (std::string near = hm::ClosestName(id, Ids()); !near.empty()) why += " (did you mean '" + near + "'?)";
    return hm::Status::Fail(std::move(why));
  }
  std::string out;
  // Indentation is relative to the object asked for: if it sits at depth 3, it still prints at the
  // left edge and its children one step in.
  const int base = Depth(*top);
  std::vector<const hm::SceneObject*> stack{top};
  while (!stack.empty()) {
    const hm::SceneObject* o = stack.back();
    stack.pop_back();
    std::string parts = Describe(*o);
    // An object that is inactive although IsShown holds is put down to a parent; otherwise it is
    // itself hidden.
    if (!o->IsActive()) parts += std::string(parts.empty() ? ": " : ", ") + (o->IsShown() ? "under a hidden parent" : "hidden");
    // Components whose type the registry does not know are left out of the bracketed list.
    std::string types;
    for (const auto& comp : o->Components())
      if (const hm::ComponentType* type = registry_.TypeOf(*comp)) types += (types.empty() ? "" : ", ") + type->Name();
    if (!types.empty()) parts += " [" + types + "]";
    out += ObjectLine(*o, Depth(*o) - base, parts, displayNames);
    const auto& children = o->Children();
    // Pushed in reverse, so the first child is popped first and children print in their own order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

std::string Session::LookButtons() const {
  std::string out;
  engine_.ForEachObject([&](hm::SceneObject& o) {
    if (!o.IsActive()) return;
    const auto* b = o.Get<hm::Button>();
    const auto* sl = o.Get<hm::Slider>();
    // A button counts only while its description is not empty; a slider on an active object always
    // does.
    if ((b && !b->Describe().empty()) || sl)
      out += "  " + ObjectKey(o.id, o.name) + Describe(o) + "\n";
  });
  return out.empty() ? "nothing can be clicked now\n" : out;
}

std::string Session::LookVolumes() const {
  std::string out;
  engine_.ForEachObject([&](hm::SceneObject& o) {
    const auto* t = o.Get<hm::TriggerVolume>();
    // A disabled volume is left out even when its object is active.
    if (!t || !o.IsActive() || !t->IsEnabled()) return;
    out += "  " + Named(o, displayNames) + " at " + verbs::DescribeVec(o.GetTransform().Position()) + "\n";
  });
  return out.empty() ? "nothing can be entered now\n" : out;
}

void Session::MarkLooked() { lastLook_ = TakeSnapshot(engine_); }

std::string Session::LookChanged() {
  ScreenSnapshot now = TakeSnapshot(engine_);
  std::string out = DescribeChanges(lastLook_, now);
  // Moved only after the comparison has read it. The same snapshot serves both, so the next report
  // starts exactly where this one ended.
  lastLook_ = std::move(now);
  return out.empty() ? "nothing changed since the last look\n" : out;
}

// Includes inactive objects, and an id shared by several appears once for each.
std::vector<std::string> Session::Ids() const {
  std::vector<std::string> ids;
  engine_.ForEachObject([&](hm::SceneObject& o) {
    if (!o.id.empty()) ids.push_back(o.id);
  });
  return ids;
}

}  // namespace hollowmere
