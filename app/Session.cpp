/*
 * Carries out parsed commands one at a time against the engine. Execute checks the component names
 * with CheckNames, then hands actions to Act and expectations to Expect; both report a failure as
 * a Result with a message. Act also records, before each frames or seconds step, how long the log
 * and each audio source's history are. Expect reads those marks to tell what has happened since
 * time last advanced. Look lists the active objects as text and changes nothing.
 */
#include "Session.h"

#include <optional>

#include "core/SceneObject.h"
#include "media/Controls.h"
#include "media/TextLabel.h"
#include "physics/TriggerVolume.h"

namespace hollowmere {

using nlohmann::json;

namespace {

// Leaves the `expectation` flag alone; Execute sets it, so that a failed check can be told from a
// failed action.
Session::Result Fail(std::string message) {
  Session::Result r;
  r.ok = false;
  r.message = std::move(message);
  return r;
}

// JSON quoting keeps a text with line breaks or quotes on one line of a message. Bytes that are
// not UTF-8 are replaced, where the default handler would throw.
std::string Quote(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string NoObject(const std::string& id) { return "no object with id '" + id + "' in the scene"; }

// Why an object is not active: itself or the first hidden parent.
std::string WhyInactive(const hm::SceneObject& o) {
  // Walks outwards from the object, so with several hidden ancestors the nearest one is named. A
  // parent without an id is given by its name.
  if (!o.IsShown()) return "'" + o.id + "' is hidden";
  for (const hm::SceneObject* p = o.Parent(); p; p = p->Parent())
    if (!p->IsShown()) return "its parent '" + (p->id.empty() ? p->name : p->id) + "' is hidden";
  return "it is not active";
}

// Returns the first match in component order; a second component of the same type on the object
// cannot be reached through this.
hm::Component* FindComponent(const hm::SceneObject& o, const hm::ComponentType& type) {
  for (const auto& c : o.Components())
    if (type.Is(*c)) return c.get();
  return nullptr;
}

std::string ListNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "none" : out;
}

// The type is part of the text, so a mismatch of type alone shows in the message: "int 1" against
// "float 1.0".
std::string DescribeStored(const std::optional<hm::StoredValue>& v) {
  if (!v) return "absent";
  if (v->type == hm::StoreValueType::Int) return "int " + std::to_string(v->intValue);
  return "float " + FormatFloat(v->floatValue);
}

// Serves both the save store and the preferences, which need only Has and a List of entries with a
// `key`. The lookup scans the whole list.
template <class Store>
std::optional<hm::StoredValue> Stored(Store& store, const std::string& key) {
  if (!store.Has(key)) return std::nullopt;
  for (auto& v : store.List())
    if (v.key == key) return v;
  return std::nullopt;
}

// Compares a stored value with the expectation of an `expect save` / `expect pref` line.
std::string CompareStored(const Command& c, const std::optional<hm::StoredValue>& found) {
  // An empty result means a match. The type has to agree as well as the value: an expected 1 does
  // not match a stored float 1.0, and the answer is "found float 1.0". Ints are compared exactly,
  // floats with the tolerance of ValuesMatch.
  if (c.absent) return found ? "found " + DescribeStored(found) : "";
  if (!found) return "found absent";
  if (c.value.is_number_integer()) {
    if (found->type == hm::StoreValueType::Int && found->intValue == c.value.get<std::int64_t>()) return {};
  } else if (found->type == hm::StoreValueType::Float &&
             ValuesMatch(c.value, json(static_cast<double>(found->floatValue)))) {
    return {};
  }
  return "found " + DescribeStored(found);
}

}  // namespace

Session::Session(hm::Engine& engine, const hm::ComponentRegistry& registry) : engine_(engine), registry_(registry) {}

// Needs the registry but no scene, so names can be checked without running anything. Only fire,
// call and expect field name a member; other commands pass with an empty result.
std::string CheckNames(const Command& c, const hm::ComponentRegistry& registry) {
  const bool field = c.verb == Verb::Fire || (c.verb == Verb::Expect && c.check == Check::Field);
  if (!field && c.verb != Verb::Call) return {};
  const hm::ComponentType* type = registry.Find(c.member.type);
  if (!type) return "unknown component type '" + c.member.type + "'";
  if (field) {
    const auto* f = type->FindField(c.member.name);
    if (!f) {
      std::vector<std::string> names;
      for (const auto& x : type->Fields()) names.push_back(x.name);
      return "component type '" + type->Name() + "' has no field '" + c.member.name + "' (its fields: " +
             ListNames(names) + ")";
    }
    // Fire accepts only fields of the kind "event", while `expect field` may name a field of any
    // kind.
    if (c.verb == Verb::Fire && f->kind.name != "event")
      return "'" + c.member.type + "." + c.member.name + "' is not an event but " + f->kind.name;
    return {};
  }
  const auto* op = type->FindOperation(c.member.name);
  if (!op) {
    std::vector<std::string> names;
    for (const auto& x : type->Operations()) names.push_back(x.name);
    return "component type '" + type->Name() + "' has no operation '" + c.member.name + "' (its operations: " +
           ListNames(names) + ")";
  }
  // Only the number of arguments is compared here. Whether each one suits its parameter is left to
  // op.check in Act, which runs with the engine at hand.
  if (op->parameters.size() != c.value.size()) {
    std::vector<std::string> kinds;
    for (const auto& k : op->parameters) kinds.push_back(k.name);
    return "'" + c.member.type + "." + c.member.name + "' takes " + std::to_string(op->parameters.size()) +
           " argument" + (op->parameters.size() == 1 ? "" : "s") + " (" + ListNames(kinds) + "), got " +
           std::to_string(c.value.size());
  }
  return {};
}

Session::Result Session::Execute(const Command& c) {
  // This has to come first: Act and Expect dereference the registry's Find, FindField and
  // FindOperation results without testing for null. A failure here still gets the right
  // `expectation` flag.
  if (std::string e = CheckNames(c, registry_); !e.empty()) {
    Result r = Fail(std::move(e));
    r.expectation = c.verb == Verb::Expect;
    return r;
  }
  if (c.verb == Verb::Expect) {
    Result r = Expect(c);
    r.expectation = true;
    return r;
  }
  return Act(c);
}

// The old audio marks are dropped, and every source present now is stored with its history length.
// A source that appears later has no mark, so `expect played` looks through its whole history.
void Session::MarkTimeAdvance() {
  logMark_ = engine_.GetLog().Lines().size();
  audioMarks_.clear();
  engine_.ForEachObject([&](hm::SceneObject& o) {
    for (const auto& comp : o.Components())
      if (auto* a = dynamic_cast<hm::AudioSource*>(comp.get())) audioMarks_.emplace_back(a, a->History().size());
  });
}

Session::Result Session::Act(const Command& c) {
  switch (c.verb) {
    case Verb::Frames:
      // Must come before the run, so that what the frames log counts as new. With 5 lines logged,
      // the mark is 5 and `expect log` starts at index 5; lines from later clicks count too, until
      // the next frames or seconds step.
      MarkTimeAdvance();
      engine_.RunFrames(static_cast<int>(c.number));
      return {};
    case Verb::Seconds:
      MarkTimeAdvance();
      engine_.RunSeconds(c.number);
      return {};
    case Verb::Look: {
      Result r;
      r.output = Look();
      return r;
    }
    case Verb::Ads:
    case Verb::Network: {
      const std::string kit = c.verb == Verb::Ads ? "the ads network" : "the network";
      // `world` is an optional callback that gets the whole command. It follows the convention of
      // the other steps here: an empty string means success, any other text is the failure
      // message.
      if (!world) return Fail(kit + " cannot be driven from a script yet");
      if (std::string e = world(c); !e.empty()) return Fail(std::move(e));
      return {};
    }
    default:
      break;
  }

  // The verbs below all act on one object of the scene, which is why frames, seconds, look, ads
  // and network are dealt with above.
  hm::SceneObject* o = engine_.FindById(c.subject);
  if (!o) return Fail(NoObject(c.subject));
  switch (c.verb) {
    case Verb::Click: {
      auto* b = o->Get<hm::Button>();
      if (!b) return Fail("'" + c.subject + "' has no button");
      // The click is tried first and the reason sought only when it is refused. The tests then go
      // from the object to the button, so "disabled" is what remains once the others are ruled
      // out. Slide and Enter work the same way.
      if (b->Click()) return {};
      if (!o->IsActive()) return Fail("the button cannot be clicked: " + WhyInactive(*o));
      if (!b->interactable) return Fail("the button cannot be clicked: it is not interactable");
      return Fail("the button cannot be clicked: it is disabled");
    }
    case Verb::Slide: {
      auto* s = o->Get<hm::Slider>();
      if (!s) return Fail("'" + c.subject + "' has no slider");
      // The cast is within range for parsed lines, as ParseTokens refuses slider values beyond a
      // float.
      if (s->Move(static_cast<float>(c.number))) return {};
      if (!o->IsActive()) return Fail("the slider cannot be moved: " + WhyInactive(*o));
      if (!s->interactable) return Fail("the slider cannot be moved: it is not interactable");
      return Fail("the slider cannot be moved: it is disabled");
    }
    case Verb::Enter: {
      auto* t = o->Get<hm::TriggerVolume>();
      if (!t) return Fail("'" + c.subject + "' has no trigger volume");
      if (t->Enter()) return {};
      if (!o->IsActive()) return Fail("the volume cannot be entered: " + WhyInactive(*o));
      return Fail("the volume cannot be entered: it is disabled");
    }
    case Verb::Fire:
    case Verb::Call: {
      // Find cannot give null here, because CheckNames in Execute has already found the type. It
      // says nothing about this object, though, so the component itself is still tested.
      const hm::ComponentType& type = *registry_.Find(c.member.type);
      hm::Component* comp = FindComponent(*o, type);
      if (!comp) return Fail("'" + c.subject + "' has no " + type.Name() + " component");
      if (c.verb == Verb::Fire) {
        const hm::ComponentType::Field& field = *type.FindField(c.member.name);
        // Being of kind "event" does not mean the field has an accessor; both a missing accessor
        // and a null event end in the failure below.
        const hm::Event* event = field.event ? field.event(*comp) : nullptr;
        if (!event)
          return Fail("the registry gives no access to the event '" + c.member.type + "." + c.member.name + "'");
        event->Invoke();
        return {};
      }
      const auto& op = *type.FindOperation(c.member.name);
      const std::vector<json> args(c.value.begin(), c.value.end());
      const hm::EngineObjectLookup lookup(engine_);
      // The check has to pass before the call is made, so refused arguments leave the component
      // untouched. The prefix tells such a refusal from a failure of the operation itself.
      if (std::string e = op.check(args, lookup); !e.empty()) return Fail("bad arguments: " + e);
      if (std::string e = op.call(*comp, args, lookup); !e.empty()) return Fail(std::move(e));
      return {};
    }
    default:
      return Fail("not an action");
  }
}

Session::Result Session::Expect(const Command& c) {
  const auto& lines = engine_.GetLog().Lines();
  switch (c.check) {
    case Check::Save:
      if (std::string e = CompareStored(c, Stored(engine_.Save(), c.subject)); !e.empty()) return Fail(e);
      return {};
    case Check::Pref:
      if (std::string e = CompareStored(c, Stored(engine_.Preferences(), c.subject)); !e.empty()) return Fail(e);
      return {};
    case Check::Scene: {
      const hm::Scene* s = engine_.ActiveScene();
      const int index = engine_.ActiveSceneIndex();
      // A name holds only with a scene present and an index of at least 0. By index the numbers
      // alone decide, and as parsed indices start at 0, a negative active index cannot match.
      const bool held = c.byName ? (s && index >= 0 && s->Name() == c.text) : index == static_cast<int>(c.number);
      if (held) return {};
      if (index < 0 || !s) return Fail("found no scene loaded");
      return Fail("found scene " + std::to_string(index) + " " + Quote(s->Name()));
    }
    case Check::TimeScale: {
      const float found = engine_.TimeScale();
      // The found float is widened to double, so an expected 0.1 meets 0.100000001; the tolerance
      // in ValuesMatch makes them equal.
      if (ValuesMatch(json(c.number), json(static_cast<double>(found)))) return {};
      return Fail("found " + FormatFloat(found));
    }
    case Check::Fps:
      if (engine_.TargetFrameRate() == static_cast<int>(c.number)) return {};
      return Fail("found " + std::to_string(engine_.TargetFrameRate()));
    case Check::Log:
    case Check::LogEver: {
      // The min keeps the start within the log if it is now shorter than when it was marked. The
      // search is for a part of a line, so an empty text matches the first line looked at and
      // fails only when there is none.
      const std::size_t from = c.check == Check::Log ? std::min(logMark_, lines.size()) : 0;
      for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].text.find(c.text) != std::string::npos) return {};
      return Fail("no log line " + std::string(c.check == Check::Log ? "since the last time advance" : "so far") +
                  " contains " + Quote(c.text));
    }
    case Check::NoLogErrors: {
      // Looks at the whole log, not just the lines since the mark, so an error from an early step
      // still fails a check made at the end.
      for (const auto& l : lines)
        if (l.level == hm::LogLevel::Error)
          return Fail("found " + std::to_string(engine_.GetLog().ErrorCount()) + " error line(s), the first: " +
                      Quote(l.text));
      return {};
    }
    default:
      break;
  }

  hm::SceneObject* o = engine_.FindById(c.subject);
  if (!o) return Fail(NoObject(c.subject));
  switch (c.check) {
    case Check::Label: {
      auto* label = o->Get<hm::TextLabel>();
      if (!label) return Fail("'" + c.subject + "' has no text label");
      // The label has to match in full, unlike the log checks, which accept a part of the line.
      if (label->text == c.text) return {};
      return Fail("found " + Quote(label->text));
    }
    case Check::Shown:
      if (o->IsActive()) return {};
      return Fail("found hidden: " + WhyInactive(*o));
    // The object must exist: an unknown id has already failed above and does not count as hidden.
    // An object that is itself shown passes when it is not active, for instance under a hidden
    // parent.
    case Check::Hidden:
      if (!o->IsActive()) return {};
      return Fail("found shown");
    case Check::Field: {
      const hm::ComponentType& type = *registry_.Find(c.member.type);
      hm::Component* comp = FindComponent(*o, type);
      if (!comp) return Fail("'" + c.subject + "' has no " + type.Name() + " component");
      const json found = type.FindField(c.member.name)->get(*comp);
      if (ValuesMatch(c.value, found)) return {};
      return Fail("found " + Describe(found));
    }
    case Check::Played: {
      auto* source = o->Get<hm::AudioSource>();
      if (!source) return Fail("'" + c.subject + "' has no audio source");
      std::size_t from = 0;
      // Without a mark for this source `from` stays 0, and the whole history is searched.
      for (const auto& [ref, size] : audioMarks_)
        if (ref.get() == source) from = size;
      const auto& history = source->History();
      std::string asked;
      for (std::size_t i = std::min(from, history.size()); i < history.size(); ++i) {
        // An entry has to be exactly "play CLIP" or "once CLIP"; either way of starting the clip
        // will do. Entries that do not match are gathered in `asked`, so the failure shows what
        // the source was told instead.
        if (history[i] == "play " + c.text || history[i] == "once " + c.text) return {};
        asked += (asked.empty() ? "" : ", ") + history[i];
      }
      if (asked.empty()) return Fail("nothing was asked of it since the last time advance");
      return Fail("found " + asked);
    }
    default:
      return Fail("not an expectation");
  }
}

std::string Session::Look() const {
  std::string out;
  if (const hm::Scene* s = engine_.ActiveScene(); s && engine_.ActiveSceneIndex() >= 0)
    out += "scene " + std::to_string(engine_.ActiveSceneIndex()) + " " + Quote(s->Name()) + "\n";
  else
    out += "no scene loaded\n";
  engine_.ForEachObject([&](hm::SceneObject& o) {
    // Only active objects are listed, so an id missing from the output may still exist in the
    // scene.
    if (!o.IsActive()) return;
    int depth = 0;
    for (const hm::SceneObject* p = o.Parent(); p; p = p->Parent()) ++depth;
    // The indent shows the nesting: two blanks at the top level and two more per parent, so an
    // object with two ancestors gets six.
    std::string line(static_cast<std::size_t>(2 + 2 * depth), ' ');
    line += o.id.empty() ? "(" + o.name + ")" : o.id;
    std::string parts;
    // The first part follows a colon and later ones a comma, as in "volume: slider 0.5 (0.0 to
    // 1.0), button". An object without such parts is just its id.
    auto add = [&](const std::string& part) { parts += (parts.empty() ? ": " : ", ") + part; };
    for (const auto& comp : o.Components()) {
      // Each component adds at most one part. A slider that cannot move is still listed, marked as
      // locked, while a button that cannot be clicked is left out.
      if (auto* l = dynamic_cast<hm::TextLabel*>(comp.get())) add("label " + Quote(l->text));
      else if (auto* sl = dynamic_cast<hm::Slider*>(comp.get()))
        add("slider " + FormatFloat(sl->value) + " (" + FormatFloat(sl->minValue) + " to " +
            FormatFloat(sl->maxValue) + (sl->CanMove() ? ")" : ", locked)"));
      else if (auto* b = dynamic_cast<hm::Button*>(comp.get()); b && b->CanClick())
        add("button");
    }
    out += line + parts + "\n";
  });
  return out;
}

}  // namespace hollowmere
