// What the verb files share: failure results, the reasons a control cannot be
// used, and the registry name checks. For the verb and kit driver files only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Script.h"
#include "Session.h"
#include "core/Math.h"
#include "core/Status.h"
#include "core/SceneObject.h"

namespace hollowmere::verbs {

StepResult Fail(std::string message);
// A status as a step's result: a failure is the step's.
StepResult FailIf(const hm::Status& done);
// "no object with id ...", with the nearest id the scene has when one is close.
std::string NoObject(const Session& session, const std::string& id);
// Why an object is not active: itself or the first hidden parent.
std::string WhyInactive(const hm::SceneObject& o);
std::string ListNames(const std::vector<std::string>& names);
// Whether a tap reaches the controls now: ok, or why not (an interstitial on screen covers
// them; AdsDriver.cpp).
hm::Status ControlsReachable(Session& session);

// ID LIST: an object id and a JSON list of texts; `example` shows one in the error.
hm::Status ParseIdAndTexts(Args& p, Command& c, std::string_view example);
// ID X Y Z EPS: a point and how far each coordinate may be from it (into c.value).
hm::Status ParseNear(Args& p, Command& c);
std::string DescribeVec(hm::Vec3 v);
// Whether `found` is within the command's EPS of its (X, Y, Z) on each axis.
StepResult CompareNear(hm::Vec3 found, const Command& c);

// The most frames one time line runs, whatever the frame rate: `seconds` at a huge
// target rate would otherwise run for hours.
inline constexpr std::int64_t kMaxFrames = 10'000'000;
inline constexpr double kMaxSeconds = 1e6;
// Lets `seconds` of real time pass, a frame at a time, marking the time advance first;
// fails when that takes more than kMaxFrames frames. `done`, when given, is asked after
// each frame and ends the wait early when it holds.
StepResult LetSecondsPass(Session& session, double seconds, const std::function<bool()>& done = {});

// The object named by the command's subject, or why there is none.
hm::Result<hm::SceneObject*> Subject(Session& session, const Command& c);
// The object's first component of the command's member type, or why it has none.
hm::Result<hm::Component*> MemberComponent(Session& session, hm::SceneObject& o, const Command& c);

// Name checks for a line naming Type.field (an event field when `event`) or Type.Operation
// with the command's value as its argument list.
hm::Status CheckFieldName(const Command& c, const hm::ComponentRegistry& registry, bool event);
hm::Status CheckOperationName(const Command& c, const hm::ComponentRegistry& registry);

// Returns the failure of a reader, from a parse step.
#define HM_TRY(expr)                            \
  do {                                          \
    if (hm::Status s_ = (expr); !s_) return s_; \
  } while (0)

}  // namespace hollowmere::verbs
