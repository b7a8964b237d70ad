/*
 * These helpers back the script verbs: they parse a line's arguments, check the names it uses
 * against the component registry, find its object or component, let engine time pass, and word the
 * failures. Parsers and name checks answer with a status, and HM_TRY makes a parser stop at its
 * first failure. Steps that carry a line out answer with a StepResult, and FailIf turns a status
 * into one. ParseNear and CompareNear must agree on the layout of the command's value, which the
 * one writes and the other reads.
 */
#include "VerbSupport.h"

#include <cmath>

#include "ScriptValues.h"
#include "core/Engine.h"

namespace hollowmere::verbs {

StepResult Fail(std::string message) {
  StepResult r;
  r.ok = false;
  r.message = std::move(message);
  return r;
}

// A default StepResult already has ok set, so success needs no fields filled in.
StepResult FailIf(const hm::Status& done) { return done ? StepResult{} : Fail(done.Why()); }

StepResult LetSecondsPass(Session& s, double seconds, const std::function<bool()>& done) {
  hm::Engine& engine = s.GetEngine();
  const auto tooMany = [&](const std::string& what) {
    return Fail(what + " at " + std::to_string(engine.TargetFrameRate()) + " fps; a line runs at most " +
                std::to_string(kMaxFrames) + " frames");
  };
  // Each frame lasts 1 / target frame rate, so the count is known before any runs.
  const double needed = std::ceil(seconds / engine.FrameLength() - 1e-6);
  // The 1e-6 taken off before rounding up stops a quotient such as 30.0000000001 from counting as
  // 31 frames. Refusing here means a line that asks too much runs no frame at all.
  if (needed > static_cast<double>(kMaxFrames))
    return tooMany(FormatFloat(static_cast<float>(seconds)) + " s would take " +
                   std::to_string(static_cast<std::int64_t>(needed)) + " frames");
  // Marked only after the check above, so a refused wait leaves the session unmarked.
  s.MarkTimeAdvance();
  const double end = engine.RealTime() + seconds;
  // Slack against rounding: 1 s at 30 fps is exactly 30 frames. The rate may change
  // while the frames run, so the bound holds here too.
  for (std::int64_t n = 0; engine.RealTime() + 1e-9 < end; ++n) {
    // Tested before the frame runs, so exactly kMaxFrames frames may run and the next one is
    // refused.
    if (n == kMaxFrames) return tooMany("stopped after " + std::to_string(n) + " frames, short of the time asked,");
    engine.Frame();
    // Asked only after a frame: a condition that already holds still costs one frame, and a wait
    // of zero seconds never asks it.
    if (done && done()) break;
  }
  return {};
}

hm::Status ParseIdAndTexts(Args& p, Command& c, std::string_view example) {
  HM_TRY(p.Count(2));
  HM_TRY(p.Subject(0));
  HM_TRY(p.Value(1, c.value));
  // Starts false for anything but an array, and the loop can only turn it false. An empty list
  // therefore passes.
  bool texts = c.value.is_array();
  for (const auto& e : c.value) texts = texts && e.is_string();
  if (!texts) return hm::Status::Fail("'" + p.At(1).text + "' is not a list of texts such as " + std::string(example));
  return {};
}

hm::Status ParseNear(Args& p, Command& c) {
  HM_TRY(p.Count(5));
  HM_TRY(p.Subject(0));
  // Filled in the order X, Y, Z, tolerance; CompareNear takes index 3 as the tolerance.
  c.value = nlohmann::json::array();
  for (std::size_t i = 1; i <= 4; ++i) {
    HM_TRY(p.Number(i, i == 4 ? "a tolerance" : "a coordinate"));
    c.value.push_back(c.number);
  }
  // The last number read was the fourth, so c.number still holds the tolerance here.
  if (c.number < 0) return hm::Status::Fail("the tolerance must not be negative");
  return {};
}

std::string DescribeVec(hm::Vec3 v) {
  return "(" + FormatFloat(v.x) + ", " + FormatFloat(v.y) + ", " + FormatFloat(v.z) + ")";
}

StepResult CompareNear(hm::Vec3 found, const Command& c) {
  const double eps = c.value[3].get<double>();
  // An array lets the loop pair each axis with the same index in c.value. The test is a negated
  // "within", so a NaN coordinate fails instead of passing, and a tolerance of 0 asks for equal
  // floats.
  const float got[] = {found.x, found.y, found.z};
  for (std::size_t i = 0; i < 3; ++i)
    // In single precision, as the value is held: 1.025 is then the float nearest it.
    if (!(std::abs(got[i] - static_cast<float>(c.value[i].get<double>())) <= eps))
      return Fail("found " + DescribeVec(found));
  return {};
}


std::string NoObject(const Session& session, const std::string& id) {
  std::string text = "no object with id '" + id + "' in the scene";
  if (std::string near = hm::ClosestName(id, session.Ids()); !near.empty()) text += " (did you mean '" + near + "'?)";
  return text;
}

std::string WhyInactive(const hm::SceneObject& o) {
  if (!o.IsShown()) return "'" + o.id + "' is hidden";
  // Walks upwards, so the nearest hidden ancestor is the one reported. A parent without an id is
  // told by its name.
  for (const hm::SceneObject* p = o.Parent(); p; p = p->Parent())
    if (!p->IsShown()) return "its parent '" + (p->id.empty() ? p->name : p->id) + "' is hidden";
  return "it is not active";
}

std::string ListNames(const std::vector<std::string>& names) {
  std::string out;
  // The separator goes before each name but the first, so "a" and "b" give "a, b" with nothing to
  // trim.
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "none" : out;
}

hm::Result<hm::SceneObject*> Subject(Session& session, const Command& c) {
  hm::SceneObject* o = session.GetEngine().FindById(c.subject);
  if (!o) return hm::Status::Fail(NoObject(session, c.subject));
  return o;
}

hm::Result<hm::Component*> MemberComponent(Session& session, hm::SceneObject& o, const Command& c) {
  const hm::ComponentType* type = session.Registry().Find(c.member.type);
  // An unknown type skips the search and ends in the same failure, worded with the type as the
  // script wrote it. The pointer returned is borrowed from the object's own component list.
  if (type)
    for (const auto& comp : o.Components())
      if (type->Is(*comp)) return comp.get();
  return hm::Status::Fail("'" + c.subject + "' has no " + (type ? type->Name() : c.member.type) + " component");
}

hm::Status CheckFieldName(const Command& c, const hm::ComponentRegistry& registry, bool event) {
  const hm::ComponentType* type = registry.Find(c.member.type);
  if (!type) return hm::Status::Fail("unknown component type '" + c.member.type + "'");
  const auto* f = type->FindField(c.member.name);
  // A class-level value satisfies the check just when no event is wanted; an event must be a real
  // field.
  if (!f && !event && type->FindClassValue(c.member.name)) return {};
  if (!f) {
    std::vector<std::string> names;
    for (const auto& x : type->Fields()) names.push_back(x.name);
    // Class-level names are offered only where the check above would have taken them.
    if (!event)
      for (const auto& x : type->ClassValues()) names.push_back(x.name + " (class-level)");
    return hm::Status::Fail("component type '" + type->Name() + "' has no field '" + c.member.name + "' (its fields: " +
                            ListNames(names) + ")");
  }
  if (event && f->kind.tag != hm::ValueTag::Event)
    return hm::Status::Fail("'" + c.member.type + "." + c.member.name + "' is not an event but " + f->kind.name);
  return {};
}

hm::Status CheckOperationName(const Command& c, const hm::ComponentRegistry& registry) {
  const hm::ComponentType* type = registry.Find(c.member.type);
  if (!type) return hm::Status::Fail("unknown component type '" + c.member.type + "'");
  const auto* op = type->FindOperation(c.member.name);
  if (!op) {
    std::vector<std::string> names;
    for (const auto& x : type->Operations()) names.push_back(x.name);
    return hm::Status::Fail("component type '" + type->Name() + "' has no operation '" + c.member.name +
                            "' (its operations: " + ListNames(names) + ")");
  }
  // Only the number of arguments is compared here, not their kinds. Two parameters against a
  // one-element value reads "takes 2 arguments (...), got 1".
  if (op->parameters.size() != c.value.size()) {
    std::vector<std::string> kinds;
    for (const auto& k : op->parameters) kinds.push_back(k.name);
    return hm::Status::Fail(
        "'" + c.member.type + "." + c.member.name + "' takes " + std::to_string(op->parameters.size()) + " argument" +
        (op->parameters.size() == 1 ? "" : "s") + " (" + ListNames(kinds) + "), got " + std::to_string(c.value.size()));
  }
  return {};
}

}  // namespace hollowmere::verbs
