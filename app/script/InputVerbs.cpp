// The verbs that feed the player's input: the move stick, the look and the buttons, as a
// player holds and presses them. They go through the input layer, which refuses them
// while the character is down, the game paused or an advert on screen.
#include <algorithm>
#include <cmath>

#include "VerbSupport.h"
#include "input/Input.h"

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

}  // namespace

void AddInputVerbs(std::vector<Verb>& t) {
  t.push_back({"move", "move X Y SECONDS", ParseMove, nullptr, RunMove});
  t.push_back({"turn", "turn YAW PITCH", ParseTurn, nullptr, RunTurn});
  t.push_back({"press", "press jump|attack|throw", ParsePress, nullptr, RunPress});
}

}  // namespace hollowmere
