// Expectations on what the game does to objects that no label shows: an object's
// rotation, the animations played on it and the last force and torque a body was given. `expect field` reads class-level values (ExpectVerbs.cpp).
#include <cmath>

#include "VerbSupport.h"
#include "core/Math.h"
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
  float degrees = 0;
  hm::Vec3 axis;
  q.ToAngleAxis(degrees, axis);
  return axis * degrees;
}

// The inverse of RotationVector: the length is the angle and the direction the axis, so [0, 90, 0]
// becomes 90 degrees about [0, 1, 0]. A zero vector has no direction and dividing by its length
// would give NaN, so it maps to no turn.
hm::Quat FromRotationVector(hm::Vec3 v) {
  const float degrees = v.Length();
  return degrees > 0 ? hm::Quat::AngleAxis(degrees, v / degrees) : hm::Quat::Identity();
}

StepResult RunRotation(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  // The command's value holds four numbers here: X, Y and Z of the rotation vector at 0 to 2, then
  // the tolerance in degrees at 3.
  const hm::Vec3 asked{static_cast<float>(c.value[0].get<double>()), static_cast<float>(c.value[1].get<double>()),
                       static_cast<float>(c.value[2].get<double>())};
  const hm::Quat found = o->GetTransform().Rotation();
  // Measured as the one angle between the two rotations, not axis by axis: a door found at 0 93 0
  // against an asked 0 90 0 is 3 degrees off, which passes with EPS 5 and fails with EPS 1.
  if (hm::AngleBetween(found, FromRotationVector(asked)) <= c.value[3].get<double>()) return {};
  return Fail("found " + DescribeVec(RotationVector(found)));
}

// ID LIST: the object's animation player's clips, else its animator's states.
StepResult RunAnimations(Session& s, const Command& c) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  // An object that has both components is judged by its animation player alone; the animator is
  // looked at when there is no player.
  const hm::Component* source = o->Get<hm::AnimationPlayer>();
  if (!source) source = o->Get<hm::Animator>();
  if (!source) return Fail("'" + c.subject + "' has no animation player or animator");
  const std::vector<std::string>& history = *Session::History(*source);
  // Starts as an empty array, not null, so that an expected `[]` compares equal when nothing was
  // played.
  json found = json::array();
  // The mark is how much of the history is already accounted for: with a mark of 2 and a history
  // of three names, the third alone is compared. A mark at or past the end leaves the list empty.
  for (std::size_t i = std::min(s.HistoryMark(*source), history.size()); i < history.size(); ++i)
    found.push_back(history[i]);
  // JSON arrays are equal when length, order and repeats all match, so a clip played twice has to
  // be listed twice.
  if (found == c.value) return {};
  return Fail("found " + Describe(found));
}

// Serves both `expect force` and `expect torque`, with the flag choosing which of the body's last
// values is compared. An object without a rigid body fails the line even when zero is expected.
StepResult RunPush(Session& s, const Command& c, bool torque) {
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* o = *subject;
  auto* body = o->Get<hm::RigidBody>();
  if (!body) return Fail("'" + c.subject + "' has no rigid body");
  // Impulses, accelerations and velocity changes are other modes, so a body pushed by those alone
  // is not matched by its push here.
  const auto mode = hm::ForceMode::ContinuousForce;
  return CompareNear(torque ? body->LastTorque(mode) : body->LastForce(mode), c);
}

}  // namespace

void AddObservedExpectations(std::vector<Verb>& t) {
  t.push_back({"expect rotation", "expect rotation ID X Y Z EPS", ParseNear, nullptr, RunRotation,
               "holds when the object's rotation (axis times degrees) is within EPS degrees",
               "expect rotation door 0 90 0 1",
               "the object's world rotation is within EPS degrees of the rotation (X, Y, Z): its axis "
               "scaled by its angle in degrees, so `0 90 0` is a quarter turn about the vertical and `0 "
               "0 0` no turn. A failure shows the rotation found in the same form"});
  t.push_back({"expect animations", "expect animations ID LIST",
               [](Args& p, Command& c) { return ParseIdAndTexts(p, c, "[\"open\", \"close\"]"); }, nullptr,
               RunAnimations,
               "holds when these clips, in order, were played on the object since the last time advance",
               "expect animations door [\"open\"]",
               "since the last time advance, what the object's animation player played (or, without one, "
               "its animator) is exactly this JSON list of clip or state names, in order: `expect "
               "animations door [\"open\"]`; `[]` when nothing was"});
  // The run slot is called with a session and a command and nothing more, so this lambda and the
  // one for torque fix RunPush's flag.
  t.push_back({"expect force", "expect force ID X Y Z EPS", ParseNear, nullptr,
               [](Session& s, const Command& c) { return RunPush(s, c, false); },
               "holds when the last physics step pushed the object's body with this force, within EPS",
               "expect force knight 0 0 500 0.1",
               "the last physics step pushed the object's rigid body with the continuous force (X, Y, Z) "
               "newtons, within EPS on each axis; `0 0 0` when it pushed nothing. `look` shows every "
               "mode the step applied (`force`, `acceleration`, `impulse`, `velocity change`)"});
  t.push_back({"expect torque", "expect torque ID X Y Z EPS", ParseNear, nullptr,
               [](Session& s, const Command& c) { return RunPush(s, c, true); },
               "holds when the last physics step turned the object's body with this torque, within EPS",
               "expect torque crate 0 0 0 0.01",
               "the same for the continuous torque"});
}

}  // namespace hollowmere
