// The expectations: `expect WHAT ...` lines, each checked against what a player
// or a file would see, and failing with what was found.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "VerbSupport.h"
#include "core/Engine.h"
#include "core/Text.h"
#include "media/Audio.h"
#include "media/TextLabel.h"
#include "physics/RigidBody.h"

namespace hollowmere {

using nlohmann::json;
using namespace verbs;

namespace {

// The type is part of the text because a check can fail on type alone: an int expected where a
// float of equal value is stored.
std::string DescribeStored(const std::optional<hm::StoredValue>& v) {
  if (!v) return "absent";
  if (v->type == hm::StoreValueType::Int) return "int " + std::to_string(v->intValue);
  return "float " + FormatFloat(v->floatValue);
}

// Serves both the save store and the preferences, which only need Has and List in common. The
// entry is returned as a copy, so the result doesn't hang on the list it was found in.
template <class Store>
std::optional<hm::StoredValue> Stored(Store& store, const std::string& key) {
  if (!store.Has(key)) return std::nullopt;
  for (auto& v : store.List())
    if (v.key == key) return v;
  return std::nullopt;
}

// Compares a stored value with the expectation of an `expect save` / `expect pref` line:
// ok when it holds, else what was found.
hm::Status CompareStored(const Command& c, const std::optional<hm::StoredValue>& found) {
  // With `absent`, a value of either type under the key is a failure, and the message says what it
  // was.
  if (c.absent) return found ? hm::Status::Fail("found " + DescribeStored(found)) : hm::Status();
  if (!found) return hm::Status::Fail("found absent");
  // The way the expected number is written picks the type: 10 holds only for a stored int 10, and
  // 10.0 only for a stored float. Floats go through ValuesMatch after widening to double, not
  // through a plain ==.
  if (c.value.is_number_integer()) {
    if (found->type == hm::StoreValueType::Int && found->intValue == c.value.get<std::int64_t>()) return {};
  } else if (found->type == hm::StoreValueType::Float &&
             ValuesMatch(c.value, json(static_cast<double>(found->floatValue)))) {
    return {};
  }
  return hm::Status::Fail("found " + DescribeStored(found));
}

// Shared by `expect label` and `expect played`: the second word lands in c.text, as a label's text
// for one and a clip's name for the other. The count is checked first, so both words are there
// when they are read.
hm::Status ParseIdText(Args& p, Command& c) {
  HM_TRY(p.Count(2));
  HM_TRY(p.Subject(0));
  c.text = p.At(1).text;
  return {};
}

// Enough for checks that ask only about the object itself; Args records the subject, so the
// Command parameter goes unused.
hm::Status ParseId(Args& p, Command&) {
  HM_TRY(p.Count(1));
  return p.Subject(0);
}

// One parser for both stores: `expect save` passes false for intsOnly and `expect pref` passes
// true. The store's key takes the subject's place in the command.
hm::Status ParseStored(Args& p, bool intsOnly) {
  HM_TRY(p.Count(2));
  HM_TRY(p.Subject(0));
  return p.StoreValue(1, intsOnly);
}

// Compares the whole text exactly, case and spaces included. The failure quotes what the label
// holds, so that stray spaces can be seen.
StepResult RunLabel(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  auto* label = o->Get<hm::TextLabel>();
  if (!label) return Fail("'" + c.subject + "' has no text label");
  if (label->text == c.text) return {};
  return Fail("found " + hm::QuoteText(label->text));
}

// The message goes on to WhyInactive, since the cause may be a hidden parent and not the object
// named in the line.
StepResult RunShown(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  if (o->IsActive()) return {};
  return Fail("found hidden: " + WhyInactive(*o));
}

// An id that can't be resolved fails here just as in RunShown, so a mistyped id never passes as
// hidden.
StepResult RunHidden(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  if (!o->IsActive()) return {};
  return Fail("found shown");
}

// The second word, such as HealthController.currentHealth, becomes c.member, whose type and name
// RunField uses separately.
hm::Status ParseField(Args& p, Command& c) {
  HM_TRY(p.Count(3));
  HM_TRY(p.Subject(0));
  HM_TRY(p.MemberAt(1));
  return p.Value(2, c.value);
}

// Finds the object, then its component of the named type, then reads the member as JSON, so that
// one comparison serves fields of different types.
StepResult RunField(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  const hm::Result<hm::Component*> member = MemberComponent(s, *o, c);
  if (!member) return Fail(member.Why());
  hm::Component* comp = *member;
  // Type and member name must be known to the registry by this point, as both lookups are used
  // directly.
  const hm::ComponentType& type = *s.Registry().Find(c.member.type);
  const auto* field = type.FindField(c.member.name);
  // An instance field is tried first; only when there is none of that name is it read as a
  // class-level value.
  const json found = field ? field->get(*comp) : type.FindClassValue(c.member.name)->get(*comp);
  if (ValuesMatch(c.value, found)) return {};
  return Fail("found " + Describe(found));
}

hm::Status ParseScene(Args& p, Command& c) {
  HM_TRY(p.Count(1));
  const Token& t = p.At(0);
  // A bare 3 is a build index, while a quoted "3" is a scene's name; quoting is how a scene named
  // with digits can be reached. The upper bound keeps the index within what RunScene casts to int.
  if (!t.quoted && ParseWhole(t.text)) return p.Whole(0, "a build index", 0, std::numeric_limits<std::int32_t>::max());
  c.byName = true;
  c.text = t.text;
  return {};
}

StepResult RunScene(Session& session, const Command& c) {
  const hm::Engine& engine = session.GetEngine();
  const hm::Scene* s = engine.ActiveScene();
  const int index = engine.ActiveSceneIndex();
  // By name, a scene has to be loaded as well as match. By index no such test is needed: the
  // parser asks for 0 or more, so the negative index that stands for no scene can't be equal.
  const bool held = c.byName ? (s && index >= 0 && s->Name() == c.text) : index == static_cast<int>(c.number);
  if (held) return {};
  if (index < 0 || !s) return Fail("found no scene loaded");
  return Fail("found scene " + std::to_string(index) + " " + hm::QuoteText(s->Name()));
}

hm::Status ParseTimeScale(Args& p, Command&) {
  HM_TRY(p.Count(1));
  return p.Number(0, "a time scale");
}

// Both numbers are wrapped as JSON to go through ValuesMatch, the comparison that float fields and
// stored floats use as well.
StepResult RunTimeScale(Session& s, const Command& c) {
  const float found = s.GetEngine().TimeScale();
  if (ValuesMatch(json(c.number), json(static_cast<double>(found)))) return {};
  return Fail("found " + FormatFloat(found));
}

// The whole 32-bit range is accepted, negative numbers included, so a target such as -1 can be
// expected too.
hm::Status ParseFps(Args& p, Command&) {
  HM_TRY(p.Count(1));
  return p.Whole(0, "a frame rate", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

// Reads the rate the game has set as its target, not one measured while running.
StepResult RunFps(Session& s, const Command& c) {
  const int found = s.GetEngine().TargetFrameRate();
  if (found == static_cast<int>(c.number)) return {};
  return Fail("found " + std::to_string(found));
}

// [info|error] TEXT
hm::Status ParseLog(Args& p, Command& c) {
  // Only with two words is the first a level, and it must be unquoted. A single word is the text
  // itself: `expect log error` looks for "error" in lines of both levels, because c.level is left
  // empty.
  if (p.Size() == 2) {
    const Token& level = p.At(0);
    if (level.quoted || (level.text != "info" && level.text != "error"))
      return hm::Status::Fail("'" + level.text + "' is not a log level (info or error)");
    c.level = level.text;
    c.text = p.At(1).text;
    return {};
  }
  HM_TRY(p.Count(1));
  c.text = p.At(0).text;
  return {};
}

// Every level other than Error is named "info", so `expect log info` accepts those lines too.
const char* LevelName(hm::LogLevel level) { return level == hm::LogLevel::Error ? "error" : "info"; }

// Serves both log checks: `ever` searches from the first line, otherwise the search starts at the
// session's log mark.
StepResult RunLog(Session& s, const Command& c, bool ever) {
  const auto& lines = s.GetEngine().GetLog().Lines();
  // The min keeps a mark beyond the end of the log from starting the loop out of range; there is
  // then nothing to search and the check fails.
  const std::size_t from = ever ? 0 : std::min(s.LogMark(), lines.size());
  const char* otherLevel = nullptr;  // a line holds the text, at another level
  for (std::size_t i = from; i < lines.size(); ++i) {
    // A case-sensitive substring is enough; the line need not equal the text.
    if (lines[i].text.find(c.text) == std::string::npos) continue;
    if (c.level.empty() || c.level == LevelName(lines[i].level)) return {};
    // The search goes on after a line of the wrong level, since a later one may have the right
    // one. The pointer is to a string literal from LevelName, so it owns nothing.
    otherLevel = LevelName(lines[i].level);
  }
  std::string message = "no " + (c.level.empty() ? std::string("log") : c.level) + " line " +
                        (ever ? "so far" : "since the last time advance") + " contains " + hm::QuoteText(c.text);
  // For an error wanted where only an info line fits, the message ends in "(an info line does)",
  // which tells a wrong level from a missing line.
  if (otherLevel) message += std::string(" (an ") + otherLevel + " line does)";
  return Fail(message);
}

// ID [REQUEST...]: a JSON list of texts.
hm::Status ParseSounds(Args& p, Command& c) { return ParseIdAndTexts(p, c, "[\"once Error\", \"stop\"]"); }

// The subject's audio source, or why there is none.
hm::Result<const hm::AudioSource*> SubjectSource(Session& s, const Command& c) {
  // Passes on the reason the subject wasn't found, or adds its own when the object has no audio
  // source, so RunSounds and RunPlayed report both cases alike.
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return subject.GetStatus();
  const auto* source = (*subject)->Get<hm::AudioSource>();
  if (!source) return hm::Status::Fail("'" + c.subject + "' has no audio source");
  return source;
}

// Strict where RunPlayed is lenient: the requests since the mark must equal the list in number,
// order and wording.
StepResult RunSounds(Session& s, const Command& c) {
  const hm::Result<const hm::AudioSource*> subject = SubjectSource(s, c);
  if (!subject) return Fail(subject.Why());
  const hm::AudioSource* source = *subject;
  const auto& history = source->History();
  json found = json::array();
  // With a mark of 2 and four entries, entries 2 and 3 are compared. With nothing after the mark,
  // found stays an empty array, which equals an expected [].
  for (std::size_t i = std::min(s.AudioMark(*source), history.size()); i < history.size(); ++i)
    found.push_back(history[i]);
  if (found == c.value) return {};
  return Fail("found " + Describe(found));
}

// One fitting request is enough, whatever else was asked before or after it. The others are
// gathered in `asked` only for the failure message.
StepResult RunPlayed(Session& s, const Command& c) {
  const hm::Result<const hm::AudioSource*> subject = SubjectSource(s, c);
  if (!subject) return Fail(subject.Why());
  const hm::AudioSource* source = *subject;
  const auto& history = source->History();
  std::string asked;
  for (std::size_t i = std::min(s.AudioMark(*source), history.size()); i < history.size(); ++i) {
    // The entry must match as a whole, so the clip Error is not satisfied by "once Error2".
    // Looping and single plays count the same.
    if (history[i] == "play " + c.text || history[i] == "once " + c.text) return {};
    asked += (asked.empty() ? "" : ", ") + history[i];
  }
  if (asked.empty()) return Fail("nothing was asked of it since the last time advance");
  return Fail("found " + asked);
}


// Takes the position from the object's transform and leaves the tolerance to CompareNear, which
// RunVelocity uses too.
StepResult RunNear(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  return CompareNear(o->GetTransform().Position(), c);
}

// An object without a rigid body fails, even when the expected velocity is zero: having no body is
// not the same as standing still.
StepResult RunVelocity(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  auto* body = o->Get<hm::RigidBody>();
  if (!body) return Fail("'" + c.subject + "' has no rigid body");
  return CompareNear(body->Velocity(), c);
}

// Ignores the log mark and reads from the first line, so an error logged early fails this check
// for the rest of the run. The first one is quoted, with the total beside it.
StepResult RunNoLogErrors(Session& s, const Command&) {
  const hm::Log& log = s.GetEngine().GetLog();
  for (const auto& l : log.Lines())
    if (l.level == hm::LogLevel::Error)
      return Fail("found " + std::to_string(log.ErrorCount()) + " error line(s), the first: " + hm::QuoteText(l.text));
  return {};
}

}  // namespace

// A row holds name, usage, parser, check, runner, meaning, example and a longer description,
// filled in by position. A null check means that the command needs no look at the component
// registry. The names must begin with "expect ", which FindHelp cuts off to match the short form.
void AddExpectVerbs(std::vector<Verb>& t) {
  t.push_back({"expect label", "expect label ID TEXT", ParseIdText, nullptr, RunLabel,
               "holds when the object's label shows exactly this text",
               "expect label coinsCount \"5\"",
               "the object's text label shows exactly TEXT"});
  t.push_back({"expect shown", "expect shown ID", ParseId, nullptr, RunShown,
               "holds when the object and all its parents are shown",
               "expect shown hudBar",
               "the object is active: it and every parent are shown"});
  // The description "it is not" leans on the row above it, so the two should stay next to each
  // other.
  t.push_back({"expect hidden", "expect hidden ID", ParseId, nullptr, RunHidden,
               "holds when the object is not on screen",
               "expect hidden pausePanel",
               "it is not"});
  // The one row here with a check: it gets the command and the component registry but no session,
  // so a wrong field name can be told without running the line.
  t.push_back({"expect field", "expect field ID Type.field VALUE", ParseField,
               [](const Command& c, const hm::ComponentRegistry& r) { return CheckFieldName(c, r, false); },
               RunField,
               "holds when a component's field has this JSON value",
               "expect field knight HealthController.currentHealth 100.",
               "the field, in its scene-file JSON form, equals VALUE. References are object ids, lists "
               "are JSON lists. A class-level value (one for every instance, such as "
               "`MyAdsManager.AdsIntervalTime`; [components.md](components.md) lists them) is read the "
               "same way, through any object with a component of that type"});
  t.push_back({"expect save", "expect save KEY VALUE|absent",
               [](Args& p, Command&) { return ParseStored(p, false); }, nullptr,
               [](Session& s, const Command& c) {
                 // The subject is used as the store's key here and is never looked up as an
                 // object.
                 return FailIf(CompareStored(c, Stored(s.GetEngine().Save(), c.subject)));
               },
               "holds when the save store has this value under the key (or none: absent)",
               "expect save Coins 10",
               "the save store holds VALUE under KEY with the same type (int or float, by the value's "
               "form); with `absent`, it holds nothing under KEY"});
  // Differs from `expect save` in the store it reads and in passing true, which limits the value
  // to ints.
  t.push_back({"expect pref", "expect pref KEY VALUE|absent",
               [](Args& p, Command&) { return ParseStored(p, true); }, nullptr,
               [](Session& s, const Command& c) {
                 return FailIf(CompareStored(c, Stored(s.GetEngine().Preferences(), c.subject)));
               },
               "holds when the preferences store has this int under the key (or none: absent)",
               "expect pref FPScount 60",
               "the same for the preferences store (ints only)"});
  t.push_back({"expect scene", "expect scene INDEX|NAME", ParseScene, nullptr, RunScene,
               "holds when this scene (build index or name) is loaded",
               "expect scene Level1",
               "the loaded scene has this build index, or this name"});
  t.push_back({"expect timescale", "expect timescale X", ParseTimeScale, nullptr, RunTimeScale,
               "holds when the game's time scale is this",
               "expect timescale 1",
               "the engine's time scale is X"});
  t.push_back({"expect fps", "expect fps N", ParseFps, nullptr, RunFps,
               "holds when the target frame rate is this",
               "expect fps 30",
               "the target frame rate is N"});
  t.push_back({"expect log", "expect log [info|error] TEXT", ParseLog, nullptr,
               [](Session& s, const Command& c) { return RunLog(s, c, false); },
               "holds when a log line since the last time advance contains the text",
               "expect log info \"Checkpoint\"",
               "a log line written since the last time advance contains TEXT; with `info` or `error`, a "
               "line of that level (the trace shows it as `[info]` or `[error]`)"});
  // Same parser and runner as `expect log`; only the flag differs, and with it where the search
  // starts.
  t.push_back({"expect log-ever", "expect log-ever [info|error] TEXT", ParseLog, nullptr,
               [](Session& s, const Command& c) { return RunLog(s, c, true); },
               "holds when a log line since the start contains the text",
               "expect log-ever error \"failed\"",
               "the same for every line written since the start of the run"});
  // Reuses the label parser, so RunPlayed finds the clip's name in c.text.
  t.push_back({"expect played", "expect played ID CLIP", ParseIdText, nullptr, RunPlayed,
               "holds when the object's audio source was asked to play the clip since the last time advance",
               "expect played sfx Error",
               "since the last time advance, the object's audio source was asked to play CLIP (`play "
               "CLIP` or `once CLIP` in its history)"});
  t.push_back({"expect sounds", "expect sounds ID LIST", ParseSounds, nullptr, RunSounds,
               "holds when exactly these requests reached the object's audio source since the last time advance",
               "expect sounds sfx [\"once Error\"]",
               "since the last time advance, what was asked of the object's audio source is exactly this "
               "JSON list of texts, in order: `\"play CLIP\"`, `\"once CLIP\"`, `\"stop\"`. `expect sounds sfx "
               "[\"once Error\"]` holds when the error sound was played once and nothing else was asked; "
               "`[]` when nothing was"});
  t.push_back({"expect near", "expect near ID X Y Z EPS", ParseNear, nullptr, RunNear,
               "holds when the object is within EPS of a world position",
               "expect near knight 0 0 5 0.1",
               "the object's world position is within EPS of (X, Y, Z) on each axis"});
  // Shares ParseNear with `expect near`: three numbers and a tolerance, read here as a velocity.
  t.push_back({"expect velocity", "expect velocity ID X Y Z EPS", ParseNear, nullptr, RunVelocity,
               "holds when the object's body moves at this velocity, within EPS",
               "expect velocity crate 0 0 0 0.01",
               "the object's rigid body moves at (X, Y, Z) units per second, within EPS on each axis"});
  // Count(0) refuses extra words, so a text put after this verb is an error and not ignored.
  t.push_back({"expect no-log-errors", "expect no-log-errors", [](Args& p, Command&) { return p.Count(0); },
               nullptr, RunNoLogErrors,
               "holds when no error has been logged since the start",
               "expect no-log-errors",
               "no error line has been written since the start of the run"});
}

}  // namespace hollowmere
