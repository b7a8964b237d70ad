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

std::string DescribeStored(const std::optional<hm::StoredValue>& v) {
  if (!v) return "absent";
  if (v->type == hm::StoreValueType::Int) return "int " + std::to_string(v->intValue);
  return "float " + FormatFloat(v->floatValue);
}

template <class Store>
std::optional<hm::StoredValue> Stored(Store& store, const std::string& key) {
  if (!store.Has(key)) return std::nullopt;
  for (auto& v : store.List())
    if (v.key == key) return v;
  return std::nullopt;
}

// Compares a stored value with the expectation of an `expect save` / `expect pref` line.
std::string CompareStored(const Command& c, const std::optional<hm::StoredValue>& found) {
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

std::string ParseIdText(Args& p, Command& c) {
  HM_TRY(p.Count(2));
  HM_TRY(p.Subject(0));
  c.text = p.At(1).text;
  return {};
}

std::string ParseId(Args& p, Command&) {
  HM_TRY(p.Count(1));
  return p.Subject(0);
}

std::string ParseStored(Args& p, bool intsOnly) {
  HM_TRY(p.Count(2));
  HM_TRY(p.Subject(0));
  return p.StoreValue(1, intsOnly);
}

StepResult RunLabel(Session& s, const Command& c) {
  StepResult failure;
  hm::SceneObject* o = Subject(s, c, failure);
  if (!o) return failure;
  auto* label = o->Get<hm::TextLabel>();
  if (!label) return Fail("'" + c.subject + "' has no text label");
  if (label->text == c.text) return {};
  return Fail("found " + hm::QuoteText(label->text));
}

StepResult RunShown(Session& s, const Command& c) {
  StepResult failure;
  hm::SceneObject* o = Subject(s, c, failure);
  if (!o) return failure;
  if (o->IsActive()) return {};
  return Fail("found hidden: " + WhyInactive(*o));
}

StepResult RunHidden(Session& s, const Command& c) {
  StepResult failure;
  hm::SceneObject* o = Subject(s, c, failure);
  if (!o) return failure;
  if (!o->IsActive()) return {};
  return Fail("found shown");
}

std::string ParseField(Args& p, Command& c) {
  HM_TRY(p.Count(3));
  HM_TRY(p.Subject(0));
  HM_TRY(p.MemberAt(1));
  return p.Value(2, c.value);
}

StepResult RunField(Session& s, const Command& c) {
  StepResult failure;
  hm::SceneObject* o = Subject(s, c, failure);
  if (!o) return failure;
  hm::Component* comp = MemberComponent(s, *o, c, failure);
  if (!comp) return failure;
  const hm::ComponentType& type = *s.Registry().Find(c.member.type);
  const auto* field = type.FindField(c.member.name);
  const json found = field ? field->get(*comp) : type.FindClassValue(c.member.name)->get(*comp);
  if (ValuesMatch(c.value, found)) return {};
  return Fail("found " + Describe(found));
}

std::string ParseScene(Args& p, Command& c) {
  HM_TRY(p.Count(1));
  const Token& t = p.At(0);
  if (!t.quoted && ParseWhole(t.text)) return p.Whole(0, "a build index", 0, std::numeric_limits<std::int32_t>::max());
  c.byName = true;
  c.text = t.text;
  return {};
}

StepResult RunScene(Session& session, const Command& c) {
  const hm::Engine& engine = session.GetEngine();
  const hm::Scene* s = engine.ActiveScene();
  const int index = engine.ActiveSceneIndex();
  const bool held = c.byName ? (s && index >= 0 && s->Name() == c.text) : index == static_cast<int>(c.number);
  if (held) return {};
  if (index < 0 || !s) return Fail("found no scene loaded");
  return Fail("found scene " + std::to_string(index) + " " + hm::QuoteText(s->Name()));
}

std::string ParseTimeScale(Args& p, Command&) {
  HM_TRY(p.Count(1));
  return p.Number(0, "a time scale");
}

StepResult RunTimeScale(Session& s, const Command& c) {
  const float found = s.GetEngine().TimeScale();
  if (ValuesMatch(json(c.number), json(static_cast<double>(found)))) return {};
  return Fail("found " + FormatFloat(found));
}

std::string ParseFps(Args& p, Command&) {
  HM_TRY(p.Count(1));
  return p.Whole(0, "a frame rate", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

StepResult RunFps(Session& s, const Command& c) {
  const int found = s.GetEngine().TargetFrameRate();
  if (found == static_cast<int>(c.number)) return {};
  return Fail("found " + std::to_string(found));
}

// [info|error] TEXT
std::string ParseLog(Args& p, Command& c) {
  if (p.Size() == 2) {
    const Token& level = p.At(0);
    if (level.quoted || (level.text != "info" && level.text != "error"))
      return "'" + level.text + "' is not a log level (info or error)";
    c.level = level.text;
    c.text = p.At(1).text;
    return {};
  }
  HM_TRY(p.Count(1));
  c.text = p.At(0).text;
  return {};
}

const char* LevelName(hm::LogLevel level) { return level == hm::LogLevel::Error ? "error" : "info"; }

StepResult RunLog(Session& s, const Command& c, bool ever) {
  const auto& lines = s.GetEngine().GetLog().Lines();
  const std::size_t from = ever ? 0 : std::min(s.LogMark(), lines.size());
  const char* otherLevel = nullptr;  // a line holds the text, at another level
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].text.find(c.text) == std::string::npos) continue;
    if (c.level.empty() || c.level == LevelName(lines[i].level)) return {};
    otherLevel = LevelName(lines[i].level);
  }
  std::string message = "no " + (c.level.empty() ? std::string("log") : c.level) + " line " +
                        (ever ? "so far" : "since the last time advance") + " contains " + hm::QuoteText(c.text);
  if (otherLevel) message += std::string(" (an ") + otherLevel + " line does)";
  return Fail(message);
}

// ID [REQUEST...]: a JSON list of texts.
std::string ParseSounds(Args& p, Command& c) { return ParseIdAndTexts(p, c, "[\"once Error\", \"stop\"]"); }

// The subject's audio source, or nullptr with `failure` saying why.
const hm::AudioSource* SubjectSource(Session& s, const Command& c, StepResult& failure) {
  hm::SceneObject* o = Subject(s, c, failure);
  if (!o) return nullptr;
  const auto* source = o->Get<hm::AudioSource>();
  if (!source) failure = Fail("'" + c.subject + "' has no audio source");
  return source;
}

StepResult RunSounds(Session& s, const Command& c) {
  StepResult failure;
  const auto* source = SubjectSource(s, c, failure);
  if (!source) return failure;
  const auto& history = source->History();
  json found = json::array();
  for (std::size_t i = std::min(s.AudioMark(*source), history.size()); i < history.size(); ++i)
    found.push_back(history[i]);
  if (found == c.value) return {};
  return Fail("found " + Describe(found));
}

StepResult RunPlayed(Session& s, const Command& c) {
  StepResult failure;
  const auto* source = SubjectSource(s, c, failure);
  if (!source) return failure;
  const auto& history = source->History();
  std::string asked;
  for (std::size_t i = std::min(s.AudioMark(*source), history.size()); i < history.size(); ++i) {
    if (history[i] == "play " + c.text || history[i] == "once " + c.text) return {};
    asked += (asked.empty() ? "" : ", ") + history[i];
  }
  if (asked.empty()) return Fail("nothing was asked of it since the last time advance");
  return Fail("found " + asked);
}


StepResult RunNear(Session& s, const Command& c) {
  StepResult failure;
  hm::SceneObject* o = Subject(s, c, failure);
  if (!o) return failure;
  return CompareNear(o->GetTransform().Position(), c);
}

StepResult RunVelocity(Session& s, const Command& c) {
  StepResult failure;
  hm::SceneObject* o = Subject(s, c, failure);
  if (!o) return failure;
  auto* body = o->Get<hm::RigidBody>();
  if (!body) return Fail("'" + c.subject + "' has no rigid body");
  return CompareNear(body->Velocity(), c);
}

StepResult RunNoLogErrors(Session& s, const Command&) {
  const hm::Log& log = s.GetEngine().GetLog();
  for (const auto& l : log.Lines())
    if (l.level == hm::LogLevel::Error)
      return Fail("found " + std::to_string(log.ErrorCount()) + " error line(s), the first: " + hm::QuoteText(l.text));
  return {};
}

}  // namespace

void AddExpectVerbs(std::vector<Verb>& t) {
  t.push_back({"expect label", "expect label ID TEXT", ParseIdText, nullptr, RunLabel});
  t.push_back({"expect shown", "expect shown ID", ParseId, nullptr, RunShown});
  t.push_back({"expect hidden", "expect hidden ID", ParseId, nullptr, RunHidden});
  t.push_back({"expect field", "expect field ID Type.field VALUE", ParseField,
               [](const Command& c, const hm::ComponentRegistry& r) { return CheckFieldName(c, r, false); },
               RunField});
  t.push_back({"expect save", "expect save KEY VALUE|absent",
               [](Args& p, Command&) { return ParseStored(p, false); }, nullptr,
               [](Session& s, const Command& c) {
                 return FailIf(CompareStored(c, Stored(s.GetEngine().Save(), c.subject)));
               }});
  t.push_back({"expect pref", "expect pref KEY VALUE|absent",
               [](Args& p, Command&) { return ParseStored(p, true); }, nullptr,
               [](Session& s, const Command& c) {
                 return FailIf(CompareStored(c, Stored(s.GetEngine().Preferences(), c.subject)));
               }});
  t.push_back({"expect scene", "expect scene INDEX|NAME", ParseScene, nullptr, RunScene});
  t.push_back({"expect timescale", "expect timescale X", ParseTimeScale, nullptr, RunTimeScale});
  t.push_back({"expect fps", "expect fps N", ParseFps, nullptr, RunFps});
  t.push_back({"expect log", "expect log [info|error] TEXT", ParseLog, nullptr,
               [](Session& s, const Command& c) { return RunLog(s, c, false); }});
  t.push_back({"expect log-ever", "expect log-ever [info|error] TEXT", ParseLog, nullptr,
               [](Session& s, const Command& c) { return RunLog(s, c, true); }});
  t.push_back({"expect played", "expect played ID CLIP", ParseIdText, nullptr, RunPlayed});
  t.push_back({"expect sounds", "expect sounds ID LIST", ParseSounds, nullptr, RunSounds});
  t.push_back({"expect near", "expect near ID X Y Z EPS", ParseNear, nullptr, RunNear});
  t.push_back({"expect velocity", "expect velocity ID X Y Z EPS", ParseNear, nullptr, RunVelocity});
  t.push_back({"expect no-log-errors", "expect no-log-errors", [](Args& p, Command&) { return p.Count(0); },
               nullptr, RunNoLogErrors});
}

}  // namespace hollowmere
