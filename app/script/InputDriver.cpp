// The input layer's module: `move`, `turn` and `press` feed the move stick, the look and
// the buttons as a player holds and presses them. The layer refuses them while the
// character is down, the game paused or an advert on screen (the runtime's GateInput).
#include <algorithm>
#include <cmath>

#include "KitModules.h"
#include "VerbSupport.h"
#include "input/Input.h"
#include "runtime/Runtime.h"

namespace hollowmere {

using nlohmann::json;
using namespace verbs;

namespace {

// Beyond a float, a number is cut here before the input layer cuts it to its own bounds.
constexpr double kLargestTurn = 1e6;

std::string ParseMove(Args& p, Command& c) {
  HM_TRY(p.Count(3));
  c.value = json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    HM_TRY(p.Number(i, i == 0 ? "the stick's x axis" : "the stick's y axis"));
    c.value.push_back(std::clamp(c.number, -1.0, 1.0));  // documented: an axis beyond -1..1 is cut to it
  }
  HM_TRY(p.Number(2, "seconds"));
  if (!(c.number > 0 && c.number <= kMaxSeconds))
    return "seconds must be more than 0 and at most " + std::to_string(static_cast<int>(kMaxSeconds));
  return {};
}

StepResult RunMove(Session& s, const Command& c) {
  hm::Input& input = hm::Input::Of(s.GetEngine());
  if (std::string why = input.SetStick(c.value[0].get<float>(), c.value[1].get<float>()); !why.empty())
    return Fail("the stick is not taken: " + why);
  StepResult r = LetSecondsPass(s, c.number);
  input.ReleaseStick();
  return r;
}

std::string ParseStick(Args& p, Command& c) {
  HM_TRY(p.Count(2));
  c.value = json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    HM_TRY(p.Number(i, i == 0 ? "the stick's x axis" : "the stick's y axis"));
    c.value.push_back(std::clamp(c.number, -1.0, 1.0));
  }
  return {};
}

StepResult RunStick(Session& s, const Command& c) {
  hm::Input& input = hm::Input::Of(s.GetEngine());
  const float x = c.value[0].get<float>(), y = c.value[1].get<float>();
  if (x == 0 && y == 0) {
    input.ReleaseStick();
    return {};
  }
  if (std::string why = input.SetStick(x, y); !why.empty()) return Fail("the stick is not taken: " + why);
  return {};
}

std::string ParseTurn(Args& p, Command& c) {
  HM_TRY(p.Count(2));
  c.value = json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    HM_TRY(p.Number(i, i == 0 ? "degrees of yaw" : "degrees of pitch"));
    c.value.push_back(std::clamp(c.number, -kLargestTurn, kLargestTurn));
  }
  return {};
}

StepResult RunTurn(Session& s, const Command& c) {
  const std::string why = hm::Input::Of(s.GetEngine()).Turn(c.value[0].get<float>(), c.value[1].get<float>());
  return why.empty() ? StepResult{} : Fail("the turn is not taken: " + why);
}

std::string ParsePress(Args& p, Command&) {
  HM_TRY(p.Count(1));
  return p.Choice(0, {"jump", "attack", "throw"});
}

StepResult RunPress(Session& s, const Command& c) {
  hm::Button b{};
  if (!hm::ParseButton(c.text, b)) return Fail("no button '" + c.text + "'");
  const std::string why = hm::Input::Of(s.GetEngine()).Press(b);
  return why.empty() ? StepResult{} : Fail("the press is not taken: " + why);
}

void AddVerbs(std::vector<Verb>& t) {
  t.push_back({"move", "move X Y SECONDS", ParseMove, nullptr, RunMove,
               "holds the move stick at X (right) and Y (forward), each -1 to 1, relative to where the camera "
               "faces, for S seconds, then lets go",
               "move 0 1 2",
               "holds the move stick at X (to the right) and Y (forward), relative to where the camera faces, "
               "while S seconds of real time pass as with `seconds`, then lets go. An axis beyond -1..1 is cut to it"});
  t.push_back({"stick", "stick X Y", ParseStick, nullptr, RunStick,
               "holds the move stick at X (right) and Y (forward) until the next stick line; stick 0 0 lets go",
               "stick 0 1",
               "holds the move stick at X (to the right) and Y (forward), relative to where the camera faces, and "
               "lets no time pass: it stays held over the lines that follow until another `stick` line (`stick 0 0` "
               "lets go). A web page's stick and keys are recorded this way. An axis beyond -1..1 is cut to it"});
  t.push_back({"turn", "turn YAW PITCH", ParseTurn, nullptr, RunTurn,
               "turns the camera by YAW degrees to the right and PITCH degrees upwards, as a swipe would", "turn 90 0",
               "turns the look by YAW degrees to the right and PITCH degrees upwards, as a swipe would; the camera "
               "takes it at the next frame. A line turns at most 360 degrees of yaw and 180 of pitch (more is cut "
               "to that, and so is the sum of turns not yet taken)"});
  t.push_back({"press", "press jump|attack|throw", ParsePress, nullptr, RunPress,
               "presses the jump, attack or throw button once", "press jump",
               "presses the button once: the press is an edge, seen during the next frame and gone after it"});
}

}  // namespace

KitModule InputModule() { return {.name = "input", .kind = KitKind::Library, .install = hm::GateInput, .addVerbs = AddVerbs}; }

}  // namespace hollowmere
