// The verbs that act: time, the player's controls, event wiring, operations, look.
#include <cmath>
#include <cstdint>
#include <limits>

#include "VerbSupport.h"
#include "core/Engine.h"
#include "media/Controls.h"
#include "physics/TriggerVolume.h"

namespace hollowmere {

using nlohmann::json;
using namespace verbs;

namespace {


// The cast to int in RunFrames relies on the bounds set here: only a whole number from 1 to
// kMaxFrames gets through, so `frames 0` is refused.
hm::Status ParseFrames(Args& p, Command&) {
  HM_TRY(p.Count(1));
  return p.Whole(0, "a frame count", 1, kMaxFrames);
}

// The mark is set before the frames run, in the same order as in RunScene.
StepResult RunFrames(Session& s, const Command& c) {
  s.MarkTimeAdvance();
  s.GetEngine().RunFrames(static_cast<int>(c.number));
  return {};
}

// The count is checked before the number is read, so a missing or extra argument is reported
// first. Fractions are fine here, unlike in ParseFrames.
hm::Status ParseSeconds(Args& p, Command& c) {
  HM_TRY(p.Count(1));
  HM_TRY(p.Number(0, "seconds"));
  // Written as a negated range so that a NaN is refused too: both comparisons are false for it. 0
  // fails, 0.001 passes, and kMaxSeconds itself still passes.
  if (!(c.number > 0 && c.number <= kMaxSeconds))
    return hm::Status::Fail("seconds must be more than 0 and at most " + std::to_string(static_cast<int>(kMaxSeconds)));
  return {};
}

StepResult RunSeconds(Session& s, const Command& c) { return LetSecondsPass(s, c.number); }

// Shared by click and enter. Parsing gets no session, so whether an object has this id is only
// found out when the command runs.
hm::Status ParseId(Args& p, Command&) {
  HM_TRY(p.Count(1));
  return p.Subject(0);
}

// Tries the click first and looks for a reason only after a refusal. The reasons are tested in a
// fixed order, so an inactive object whose button is also not interactable is reported as
// inactive. Disabled is what remains once the other two are ruled out.
StepResult RunClick(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  auto* b = o->Get<hm::Button>();
  if (!b) return Fail("'" + c.subject + "' has no button");
  // Click itself decides. After a success neither the object nor the button is read again, so it
  // does not matter here what the button's wiring did to them.
  if (b->Click()) return {};
  if (!o->IsActive()) return Fail("the button cannot be clicked: " + WhyInactive(*o));
  if (!b->interactable) return Fail("the button cannot be clicked: it is not interactable");
  return Fail("the button cannot be clicked: it is disabled");
}

// The value's own range is not known yet, as it belongs to the slider found at run time. Only what
// the later conversion needs is checked here.
hm::Status ParseSlide(Args& p, Command& c) {
  HM_TRY(p.Count(2));
  HM_TRY(p.Subject(0));
  HM_TRY(p.Number(1, "a slider value"));
  // RunSlide casts this double to float, which is undefined for a finite value outside float's
  // range. The largest float is about 3.4e38, so 1e39 is refused and -3e38 passes.
  if (std::abs(c.number) > std::numeric_limits<float>::max())
    return hm::Status::Fail("the slider value is beyond a float");
  return {};
}

// Follows the same pattern as RunClick: Move decides, and the tests after it only explain a
// refusal. A value outside the slider's range is not tested here but handed to Move as it is.
StepResult RunSlide(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  auto* sl = o->Get<hm::Slider>();
  if (!sl) return Fail("'" + c.subject + "' has no slider");
  if (sl->Move(static_cast<float>(c.number))) return {};
  if (!o->IsActive()) return Fail("the slider cannot be moved: " + WhyInactive(*o));
  if (!sl->interactable) return Fail("the slider cannot be moved: it is not interactable");
  return Fail("the slider cannot be moved: it is disabled");
}

// A volume has no interactable flag to test here, so a refused Enter on an active object is put
// down to the component being disabled.
StepResult RunEnter(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  auto* t = o->Get<hm::TriggerVolume>();
  if (!t) return Fail("'" + c.subject + "' has no trigger volume");
  if (t->Enter()) return {};
  if (!o->IsActive()) return Fail("the volume cannot be entered: " + WhyInactive(*o));
  return Fail("the volume cannot be entered: it is disabled");
}

// Only the shape `ID Type.event` is settled here. The names are checked against the registry by
// the check function given in this verb's table entry.
hm::Status ParseFire(Args& p, Command&) {
  HM_TRY(p.Count(2));
  HM_TRY(p.Subject(0));
  return p.MemberAt(1);
}

// Goes from the id to the object, from the type name to its component, and from the field name to
// the event inside that component. Each step that fails ends the command before anything is
// invoked.
StepResult RunFire(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  const hm::Result<hm::Component*> member = MemberComponent(s, *o, c);
  if (!member) return Fail(member.Why());
  hm::Component* comp = *member;
  // Neither lookup is tested for null, so the type and the field must be known to the registry by
  // now. Keep the check in the `fire` entry of AddActionVerbs if this changes.
  const hm::ComponentType::Field& field = *s.Registry().Find(c.member.type)->FindField(c.member.name);
  // The accessor may be unset, and it may return null. Both cases end in the same message.
  const hm::Event* event = field.event ? field.event(*comp) : nullptr;
  if (!event) return Fail("the registry gives no access to the event '" + c.member.type + "." + c.member.name + "'");
  event->Invoke();
  return {};
}

// The id and the member are required, the arguments are not: `call ledger
// MyConsumableManager.AddCoins 5` leaves one element in c.value.
hm::Status ParseCall(Args& p, Command& c) {
  HM_TRY(p.AtLeast(2));
  HM_TRY(p.Subject(0));
  HM_TRY(p.MemberAt(1));
  // Set to an array before the loop, so that a call without arguments holds an empty list and not
  // a JSON null.
  c.value = json::array();
  for (std::size_t i = 2; i < p.Size(); ++i) {
    json v;
    HM_TRY(p.Value(i, v));
    c.value.push_back(std::move(v));
  }
  return {};
}

// Like RunFire up to the component, then the arguments are checked and the operation called.
// FailIf turns the operation's own status into the step's result.
StepResult RunCall(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  const hm::Result<hm::Component*> member = MemberComponent(s, *o, c);
  if (!member) return Fail(member.Why());
  hm::Component* comp = *member;
  // Dereferenced untested, as in RunFire: CheckOperationName in the table entry has to have
  // accepted the type and operation.
  const auto& op = *s.Registry().Find(c.member.type)->FindOperation(c.member.name);
  const std::vector<json> args(c.value.begin(), c.value.end());
  // One lookup serves both the check and the call, so both resolve arguments against the same
  // engine.
  const hm::EngineObjectLookup lookup(s.GetEngine());
  // Checked before the call so that unfit arguments never reach the component, and so that their
  // message differs from a failure of the operation itself.
  if (const hm::Status fine = op.check(args, lookup); !fine) return Fail("bad arguments: " + fine.Why());
  return FailIf(op.call(*comp, args, lookup));
}

// The order matters: Choice has to leave `save` or `pref` in c.text before the last line reads it
// to tell StoreValue which store the value is for.
hm::Status ParseSet(Args& p, Command& c) {
  HM_TRY(p.Count(3));
  HM_TRY(p.Choice(0, {"save", "pref"}));
  HM_TRY(p.Subject(1));
  return p.StoreValue(2, c.text == "pref");
}

// The work is in ApplySet, which needs an engine but no session, so the same line can be carried
// out without one.
StepResult RunSet(Session& s, const Command& c) { return FailIf(ApplySet(s.GetEngine(), c)); }

// The upper limit is only a ceiling for parsing. The real one depends on the build list, which
// RunScene has at hand.
hm::Status ParseScene(Args& p, Command&) {
  HM_TRY(p.Count(1));
  return p.Whole(0, "a scene's place in the build list", 0, 1'000'000);
}

StepResult RunScene(Session& s, const Command& c) {
  hm::Engine& engine = s.GetEngine();
  const std::size_t scenes = engine.BuildList().size();
  // Handled apart because the message below computes scenes - 1, which would wrap round to a huge
  // number for an unsigned 0.
  if (scenes == 0) return Fail("the build list has no scenes");
  // Places count from 0: with 3 scenes, 2 is the last one accepted and 3 gets "0 to 2".
  if (c.number >= static_cast<double>(scenes))
    return Fail("the build list has " + std::to_string(scenes) + " scenes, 0 to " + std::to_string(scenes - 1));
  engine.LoadScene(static_cast<int>(c.number));
  s.MarkTimeAdvance();
  engine.Frame();  // the frame at whose start the scene loads
  return {};
}

}  // namespace

// Works on a parsed command without running its verb. An absent value removes the key; otherwise
// the store and the kind of number choose the write.
hm::Status ApplySet(hm::Engine& engine, const Command& c) {
  // The null test comes first because a command may carry no verb. A value must be a number unless
  // the key is to be taken away, when c.value is not read.
  if (c.verb == nullptr || c.verb->name != "set" || (!c.absent && !c.value.is_number()))
    return hm::Status::Fail("not a set line");
  if (c.absent) {
    if (c.text == "pref") engine.Preferences().Remove(c.subject);
    else engine.Save().Remove(c.subject);
  } else if (c.text == "pref") {
    // Tested before the number's kind, since preferences take ints only.
    engine.Preferences().WriteInt(c.subject, static_cast<std::int32_t>(c.value.get<std::int64_t>()));
  } else if (c.value.is_number_integer()) {
    // The JSON kind picks the stored type, not the size of the value: 30 is written as an int and
    // 30.0 as a float.
    engine.Save().WriteInt(c.subject, static_cast<std::int32_t>(c.value.get<std::int64_t>()));
  } else {
    engine.Save().WriteFloat(c.subject, static_cast<float>(c.value.get<double>()));
  }
  return {};
}

// The fields of an entry are positional: name, usage, parser, check against the registry, runner,
// short help, example, full description. A nullptr check means that the verb names nothing the
// registry must know.
void AddActionVerbs(std::vector<Verb>& t) {
  t.push_back({"frames", "frames N", ParseFrames, nullptr, RunFrames,
               "lets N frames pass (at the target frame rate, 30 a second unless changed)",
               "frames 30",
               "runs N frames (1 to 10,000,000)"});
  t.push_back({"seconds", "seconds S", ParseSeconds, nullptr, RunSeconds,
               "lets S seconds of real time pass, a frame at a time",
               "seconds 2.5",
               "runs frames until S seconds of real time have passed (S at most 1,000,000, and at most "
               "10,000,000 frames: see below)"});
  t.push_back({"set", "set save|pref KEY VALUE|absent", ParseSet, nullptr, RunSet,
               "writes a saved value (or a preference, an int) as the game would find it; absent takes it away",
               "set save Coins 30",
               "writes VALUE under KEY in the save store (an int, or a float when it has a `.`) or, with "
               "`pref`, the preferences store (ints only); `absent` takes the key away. A recording starts "
               "with these lines for the values its data folder held, and `run` carries them out before the "
               "first scene loads"});
  t.push_back({"scene", "scene N", ParseScene, nullptr, RunScene,
               "loads scene N of the build list (0 is the menu) and lets the frame pass in which it loads",
               "scene 0",
               "loads the scene at place N of the build list, as the game does when it changes scene, and "
               "runs the one frame at whose start it loads. A recording writes `scene 0` where the console "
               "loaded a save and returned to the menu"});
  t.push_back({"click", "click ID", ParseId, nullptr, RunClick,
               "taps a button (look buttons lists what can be tapped now)",
               "click playButton",
               "taps the object's button. It is refused when the object is not active, or the button is "
               "disabled or not interactable"});
  t.push_back({"slide", "slide ID VALUE", ParseSlide, nullptr, RunSlide,
               "moves a slider to a value within its range",
               "slide volumeSlider 0.5",
               "the player moves the slider: the value is held in its range, then its change wiring "
               "runs. Refused like a click"});
  t.push_back({"enter", "enter ID", ParseId, nullptr, RunEnter,
               "the player walks into a trigger volume (a checkpoint, a pickup, a zone)",
               "enter checkpoint1",
               "the player enters the trigger volume. Refused when it is not active"});
  // The lambda supplies CheckFieldName's third argument, as the slot passes only the command and
  // the registry.
  t.push_back({"fire", "fire ID Type.event", ParseFire,
               [](const Command& c, const hm::ComponentRegistry& r) { return CheckFieldName(c, r, true); }, RunFire,
               "runs the wiring of an event field of a component",
               "fire knight HealthController.onDead",
               "runs the wiring of an event field of the object's first component of that type, for "
               "example a kit's death event."});
  t.push_back({"call", "call ID Type.Operation [ARG...]", ParseCall, CheckOperationName, RunCall,
               "calls an operation of a component with JSON arguments",
               "call ledger MyConsumableManager.AddCoins 5",
               "calls an operation of the object's first component of that type, with arguments as in "
               "\"Values\""});
}

namespace {

// Leaves the form of look in c.text for RunLook to branch on. A bare `look` leaves it as it was,
// which ends in RunLook's last branch.
hm::Status ParseLook(Args& p, Command& c) {
  if (p.Size() == 0) return {};
  if (p.Size() == 2 && !p.At(0).quoted && p.At(0).text == "--picture") {
    c.text = "picture";
    return p.Subject(1);
  }
  HM_TRY(p.Count(1));
  const Token& what = p.At(0);
  // Quoting turns a keyword into an id: `look all` shows every active object, while `look "all"`
  // looks for an object with the id all.
  if (!what.quoted && (what.text == "all" || what.text == "buttons" || what.text == "changed" || what.text == "volumes")) {
    c.text = what.text;
    return {};
  }
  // Catches `look --picture` without its file, which would otherwise be taken for an object's id.
  if (what.text.starts_with("-"))
    return hm::Status::Fail("'" + what.text + "' is not an option of look; use: look --picture FILE");
  c.text = "id";
  return p.Subject(0);
}

StepResult RunLook(Session& s, const Command& c) {
  StepResult r;
  // Returns before the MarkLooked at the end, which the other forms reach when they succeed.
  if (c.text == "changed") {
    r.output = s.LookChanged();
    return r;
  }
  if (c.text == "picture") {
    // The hook is optional, so a session that cannot draw says so here.
    if (!s.hooks.picture) return Fail("this session draws no pictures");
    if (const hm::Status drawn = s.hooks.picture(s, c.subject); !drawn) return Fail(drawn.Why());
    r.output = "drew " + c.subject + "\n";
  } else if (c.text == "id") {
    hm::Result<std::string> shown = s.LookAt(c.subject);
    if (!shown) return Fail(shown.Why());
    r.output = std::move(shown).Value();
  } else if (c.text == "buttons") {
    r.output = s.LookButtons();
  } else if (c.text == "volumes") {
    r.output = s.LookVolumes();
  } else {
    // Reached for `all` and for the bare form; the flag tells them apart.
    r.output = s.Look(c.text == "all");
  }
  // A look that failed has returned by now and leaves the mark untouched.
  s.MarkLooked();
  return r;
}

// The hook supplies the text without its line end, which is added here.
StepResult RunStatus(Session& s, const Command&) {
  if (!s.hooks.status) return Fail("this session has no status line");
  StepResult r;
  r.output = s.hooks.status(s) + "\n";
  return r;
}

}  // namespace

// The `status` parser does nothing but refuse arguments, so it is written in place.
void AddLookVerb(std::vector<Verb>& t) {
  t.push_back({"look", "look [all|buttons|volumes|changed|ID|--picture FILE]", ParseLook, nullptr, RunLook,
               "shows what is on screen; all, buttons, volumes, changed, one object's id, or --picture FILE.png",
               "look buttons",
               "prints what is on screen (see \"look\" below): `all` every active object, `buttons` what "
               "can be clicked or slid now, `volumes` the trigger volumes that can be entered now with where "
               "each is, `changed` what changed on screen since the last `look` of "
               "any form, `ID` one object (shown or not) with its children and component types, "
               "`--picture FILE` draws the scene from above into a PNG file"});
  t.push_back({"status", "status", [](Args& p, Command&) { return p.Count(0); }, nullptr, RunStatus,
               "prints one line: the scene, lives, coins, cups, the clock and any advert on screen",
               "status",
               "prints one line: the scene, lives, coins, cups, the level's clock, and an advert on "
               "screen with the line that ends it (`MainMenu | lives 3 | coins 0 | cups 0`)"});
}

}  // namespace hollowmere
