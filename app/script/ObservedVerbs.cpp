// Expectations on what the game does to objects that no label shows: an object's
// rotation, the animations played on it, the HUD's notifications and the last force
// and torque a body was given. `expect field` reads class-level values (ExpectVerbs.cpp).
#include <cmath>

#include "VerbSupport.h"
#include "core/Math.h"
#include "kits/hud/PickupNotifier.h"
#include "media/AnimationPlayer.h"
#include "media/Animator.h"
#include "physics/RigidBody.h"

namespace hollowmere {

using nlohmann::json;
using namespace verbs;

namespace {

// A rotation vector: the axis scaled by the angle in degrees, [0, 90, 0] a quarter turn
// about the vertical.
hm::Vec3 RotationVector(hm::Quat q) {
  // The angle and axis come back through the two arguments. At 0 degrees the product is a zero
  // vector, which FromRotationVector turns back into the identity.
  float degrees = 0;
  hm::Vec3 axis;
  q.ToAngleAxis(degrees, axis);
  return axis * degrees;
}

// The length is the angle and the direction the axis: [0, 90, 0] gives 90 degrees about (0, 1, 0).
// A zero vector has no direction and would divide by zero, so it becomes the identity.
hm::Quat FromRotationVector(hm::Vec3 v) {
  const float degrees = v.Length();
  return degrees > 0 ? hm::Quat::AngleAxis(degrees, v / degrees) : hm::Quat::Identity();
}

StepResult RunRotation(Session& s, const Command& c) {
  StepResult failure;
  hm::SceneObject* o = Subject(s, c, failure);
  if (!o) return failure;
  const hm::Vec3 asked{static_cast<float>(c.value[0].get<double>()), static_cast<float>(c.value[1].get<double>()),
                       static_cast<float>(c.value[2].get<double>())};
  const hm::Quat found = o->GetTransform().Rotation();
  // The angle between the two orientations is measured, not the difference of the vectors, because
  // [0, 270, 0] and [0, -90, 0] name the same orientation. The fourth number is the tolerance in
  // degrees.
  if (hm::AngleBetween(found, FromRotationVector(asked)) <= c.value[3].get<double>()) return {};
  return Fail("found " + DescribeVec(RotationVector(found)));
}

// ID LIST: the object's animation player's clips, else its animator's states.
StepResult RunAnimations(Session& s, const Command& c) {
  StepResult failure;
  hm::SceneObject* o = Subject(s, c, failure);
  if (!o) return failure;
  const hm::Component* source = o->Get<hm::AnimationPlayer>();
  if (!source) source = o->Get<hm::Animator>();
  if (!source) return Fail("'" + c.subject + "' has no animation player or animator");
  // The pointer is used without a null test, so a component type tried above must be one that
  // Session::History keeps a history for.
  const std::vector<std::string>& history = *Session::History(*source);
  json found = json::array();
  // Starts at the component's mark, capped at the history's length, so what was played before the
  // last time advance is left out.
  for (std::size_t i = std::min(s.HistoryMark(*source), history.size()); i < history.size(); ++i)
    found.push_back(history[i]);
  if (found == c.value) return {};
  return Fail("found " + Describe(found));
}

std::string ParseNotifications(Args& p, Command& c) {
  HM_TRY(p.Count(1));
  HM_TRY(p.Value(0, c.value));
  // Starting from is_array keeps a bare text such as "Checkpoint" out, though the loop would visit
  // it as one string element. An empty list passes and asks for no notifications.
  bool texts = c.value.is_array();
  for (const auto& e : c.value) texts = texts && e.is_string();
  if (!texts) return "'" + p.At(0).text + "' is not a list of texts such as [\"Checkpoint + 10\"]";
  return {};
}

StepResult RunNotifications(Session& s, const Command& c) {
  const hm::PickupNotifier* hud = hm::PickupNotifier::Instance(s.GetEngine());
  // Without a notifier even an empty list fails, as there is nothing to read from.
  if (!hud) return Fail("no HUD notifier in the loaded scenes");
  const std::vector<std::string>& shown = hud->Shown();
  json found = json::array();
  for (std::size_t i = std::min(s.HistoryMark(*hud), shown.size()); i < shown.size(); ++i) found.push_back(shown[i]);
  if (found == c.value) return {};
  return Fail("found " + Describe(found));
}

// Serves both force and torque; the flag picks which is read. Only the ContinuousForce mode is
// asked for.
StepResult RunPush(Session& s, const Command& c, bool torque) {
  StepResult failure;
  hm::SceneObject* o = Subject(s, c, failure);
  if (!o) return failure;
  auto* body = o->Get<hm::RigidBody>();
  if (!body) return Fail("'" + c.subject + "' has no rigid body");
  const auto mode = hm::ForceMode::ContinuousForce;
  return CompareNear(torque ? body->LastTorque(mode) : body->LastForce(mode), c);
}

}  // namespace

// The ParseNear rows share one form of three numbers and a tolerance, whose unit depends on the
// runner: degrees for a rotation.
void AddObservedExpectations(std::vector<Verb>& t) {
  t.push_back({"expect rotation", "expect rotation ID X Y Z EPS", ParseNear, nullptr, RunRotation});
  t.push_back({"expect animations", "expect animations ID LIST",
               [](Args& p, Command& c) { return ParseIdAndTexts(p, c, "[\"open\", \"close\"]"); }, nullptr,
               RunAnimations});
  t.push_back({"expect notifications", "expect notifications LIST", ParseNotifications, nullptr, RunNotifications});
  t.push_back({"expect force", "expect force ID X Y Z EPS", ParseNear, nullptr,
               [](Session& s, const Command& c) { return RunPush(s, c, false); }});
  t.push_back({"expect torque", "expect torque ID X Y Z EPS", ParseNear, nullptr,
               [](Session& s, const Command& c) { return RunPush(s, c, true); }});
}

}  // namespace hollowmere
