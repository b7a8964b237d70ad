// The input layer's module: `move`, `turn` and `press` feed the move stick, the look and
// the buttons as a player holds and presses them. The layer refuses them while the
// character is down, the game paused or an advert on screen (the runtime's GateInput).
#include <algorithm>
#include <cmath>

#include "KitModules.h"
#include "VerbSupport.h"
#include "core/Engine.h"
#include "input/Input.h"
#include "kits/controller/PlayerController.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "physics/TriggerVolume.h"
#include "runtime/Runtime.h"

namespace hollowmere {

using nlohmann::json;
using namespace verbs;

namespace {

// Beyond a float, a number is cut here before the input layer cuts it to its own bounds.
constexpr double kLargestTurn = 1e6;

hm::Status ParseMove(Args& p, Command& c) {
  HM_TRY(p.Count(3));
  c.value = json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    HM_TRY(p.Number(i, i == 0 ? "the stick's x axis" : "the stick's y axis"));
    c.value.push_back(std::clamp(c.number, -1.0, 1.0));  // documented: an axis beyond -1..1 is cut to it
  }
  HM_TRY(p.Number(2, "seconds"));
  if (!(c.number > 0 && c.number <= kMaxSeconds))
    return hm::Status::Fail("seconds must be more than 0 and at most " + std::to_string(static_cast<int>(kMaxSeconds)));
  return {};
}

StepResult RunMove(Session& s, const Command& c) {
  hm::Input& input = hm::Input::Of(s.GetEngine());
  if (hm::Status taken = input.SetStick(c.value[0].get<float>(), c.value[1].get<float>()); !taken)
    return Fail("the stick is not taken: " + taken.Why());
  StepResult r = LetSecondsPass(s, c.number);
  input.ReleaseStick();
  return r;
}

hm::Status ParseStick(Args& p, Command& c) {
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
  if (hm::Status taken = input.SetStick(x, y); !taken) return Fail("the stick is not taken: " + taken.Why());
  return {};
}

hm::Status ParseTurn(Args& p, Command& c) {
  HM_TRY(p.Count(2));
  c.value = json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    HM_TRY(p.Number(i, i == 0 ? "degrees of yaw" : "degrees of pitch"));
    c.value.push_back(std::clamp(c.number, -kLargestTurn, kLargestTurn));
  }
  return {};
}

StepResult RunTurn(Session& s, const Command& c) {
  const hm::Status taken = hm::Input::Of(s.GetEngine()).Turn(c.value[0].get<float>(), c.value[1].get<float>());
  return taken ? StepResult{} : Fail("the turn is not taken: " + taken.Why());
}

hm::Status ParsePress(Args& p, Command&) {
  HM_TRY(p.Count(1));
  return p.Choice(0, {"jump", "attack", "throw"});
}

StepResult RunPress(Session& s, const Command& c) {
  hm::Button b{};
  if (!hm::ParseButton(c.text, b)) return Fail("no button '" + c.text + "'");
  const hm::Status taken = hm::Input::Of(s.GetEngine()).Press(b);
  return taken ? StepResult{} : Fail("the press is not taken: " + taken.Why());
}

// `walk to`: how long it tries when the line names no time, how close to an object without
// a volume counts as there, and how long it may make no headway before it is blocked.
constexpr double kWalkSeconds = 30;
constexpr float kArrival = 0.75f;
constexpr double kBlockedSeconds = 1.5;
constexpr float kHeadway = 0.25f;
// Round what is in the way, as the enemies go round it: once the straight way has made no
// headway for a moment, it looks ahead every few frames for the least of a few turns to
// either side (the side it turned to last first) that leaves the way clear for its body.
constexpr double kRoundAfter = 0.3;
constexpr int kLookEvery = 4;
constexpr float kLookAhead = 1.5f;
constexpr float kTurns[] = {35, 70, 105};

hm::Status ParseWalk(Args& p, Command& c) {
  if (p.Size() < 2 || p.Size() > 3 || p.At(0).quoted || p.At(0).text != "to")
    return hm::Status::Fail("use: walk to ID [SECONDS]");
  HM_TRY(p.Subject(1));
  c.number = kWalkSeconds;
  if (p.Size() == 3) {
    HM_TRY(p.Number(2, "seconds"));
    if (!(c.number > 0 && c.number <= kMaxSeconds))
      return hm::Status::Fail("seconds must be more than 0 and at most " +
                              std::to_string(static_cast<int>(kMaxSeconds)));
  }
  return {};
}

hm::Vec3 Flat(hm::Vec3 v) { return {v.x, 0, v.z}; }

StepResult RunWalk(Session& s, const Command& c) {
  hm::Engine& engine = s.GetEngine();
  const hm::Result<hm::SceneObject*> subject = Subject(s, c);
  if (!subject) return Fail(subject.Why());
  hm::SceneObject* target = *subject;
  if (!target->IsActive()) return Fail("'" + c.subject + "' cannot be walked to: " + WhyInactive(*target));
  hm::PlayerController* player = hm::PlayerController::Playing(engine);
  if (!player) return Fail("no character is in play to walk");
  const hm::Ref<hm::PlayerController> walker(player);
  const hm::Ref<hm::SceneObject> goal(target);
  hm::PhysicsWorld& world = hm::PhysicsWorld::Of(engine);
  hm::Input& input = hm::Input::Of(engine);

  // There: inside the object's volume, or close to the object when it has none.
  const auto there = [&] {
    hm::PlayerController* p = walker.get();
    hm::SceneObject* o = goal.get();
    if (!p || !o) return false;
    if (const auto* v = o->Get<hm::TriggerVolume>()) {
      hm::VolumeShape shape;
      if (v->ShapeNow(shape)) return world.Inside(*v, p->Object()) || world.Overlaps(p->Object(), shape);
    }
    return Flat(o->GetTransform().Position() - p->Feet()).Length() <= kArrival;
  };
  const auto away = [&] { return Flat(goal.get()->GetTransform().Position() - walker.get()->Feet()).Length(); };
  if (there()) return {};

  hm::Status taken;  // the stick, as last held
  float best = away();
  double bestAt = engine.GameTime();
  bool arrived = false, stuck = false, down = false, gone = false;
  float turn = 0;  // degrees off the straight way, while going round
  int side = 1, frames = 0;
  // Whether the character's body, swept a little above its feet (the floor and what it
  // steps onto do not count), meets nothing but the goal along `dir`.
  const auto clear = [&](hm::Vec3 dir, float ahead) {
    hm::PlayerController* p = walker.get();
    float radius = 0.4f, height = 1.8f;
    if (const auto* col = p->Object().Get<hm::Collider>(); col && col->shape == "capsule") {
      radius = std::max(col->radius, 0.01f);
      height = std::max(col->height, 2 * radius);
    }
    const hm::Vec3 mid = p->Feet() + hm::Vec3{0, height / 2 + p->stepHeight + 0.05f, 0};
    const auto hit = world.CapsuleSweep(mid, mid + dir * ahead, radius * 0.95f, height, &p->Object());
    return !hit || hit->object == goal.get();
  };
  // Points the stick at the goal, or round what stands in the way, relative to where the
  // camera faces.
  const auto steer = [&]() -> bool {
    hm::PlayerController* p = walker.get();
    const hm::Vec3 way = Flat(goal.get()->GetTransform().Position() - p->Feet());
    const float yaw = p->SteeringYaw() * 3.14159265f / 180;
    const hm::Vec3 forward{std::sin(yaw), 0, std::cos(yaw)}, right{std::cos(yaw), 0, -std::sin(yaw)};
    const float len = way.Length();
    if (len < 1e-4f) return true;
    hm::Vec3 dir = way / len;
    const bool stalled = engine.GameTime() - bestAt >= kRoundAfter - 1e-9;
    if ((turn != 0 || stalled) && frames++ % kLookEvery == 0) {
      const float ahead = std::min(kLookAhead, len);
      turn = 0;
      if (!clear(dir, ahead))
        for (float angle : kTurns) {
          for (int sign : {side, -side})
            if (clear(hm::Quat::AngleAxis(angle * static_cast<float>(sign), hm::Vec3::Up()) * dir, ahead)) {
              turn = angle * static_cast<float>(sign);
              side = sign;
              break;
            }
          if (turn != 0) break;
        }
    }
    if (turn != 0) {
      dir = hm::Quat::AngleAxis(turn, hm::Vec3::Up()) * dir;
      taken = input.SetStick(hm::Dot(dir, right), hm::Dot(dir, forward));
    } else {
      taken = input.SetStick(hm::Dot(way, right) / len, hm::Dot(way, forward) / len);
    }
    return taken.Ok();
  };
  if (!steer()) return Fail("the stick is not taken: " + taken.Why());
  StepResult r = LetSecondsPass(s, c.number, [&] {
    if (!walker || !goal || !walker.get()->Object().IsActive()) return gone = true;
    if (walker.get()->IsFallen()) return down = true;
    // Looked at before the goal's own state: a volume that hides itself when it is entered
    // (a gate that fires once) has still been reached.
    if (there()) return arrived = true;
    if (!goal.get()->IsActive()) return gone = true;
    if (const float now = away(); now < best - kHeadway) {
      best = now;
      bestAt = engine.GameTime();
    } else if (engine.GameTime() - bestAt >= kBlockedSeconds) {
      return stuck = true;
    }
    return !steer();
  });
  input.ReleaseStick();
  if (!r.ok || arrived) return r;
  if (!taken) return Fail("the stick is not taken: " + taken.Why());
  if (gone) return Fail("'" + c.subject + "' or the character left play on the way");
  const std::string shortBy = FormatFloat(away()) + " units short";
  if (down) return Fail("the character went down on the way to '" + c.subject + "', " + shortBy);
  if (stuck)
    return Fail("blocked on the way to '" + c.subject + "': no headway for " + FormatFloat(kBlockedSeconds) +
                " s, " + shortBy + " at " + DescribeVec(walker.get()->Feet()));
  return Fail("did not reach '" + c.subject + "' in " + FormatFloat(static_cast<float>(c.number)) + " s, " + shortBy);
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
  t.push_back({"walk", "walk to ID [SECONDS]", ParseWalk, nullptr, RunWalk,
               "steers the character towards an object, round what stands in the way, until it gets there, for at "
               "most S seconds (30)",
               "walk to checkpoint1",
               "steers the move stick, all the way out, at the object until the character gets there: its body "
               "inside the object's trigger volume, or within 0.75 of the object when it has none. Where the "
               "straight way makes no headway, it turns off by the least of 35, 70 or 105 degrees to either side "
               "that clears the way for the character's body, and back onto the straight way once that is clear. "
               "Fails when the character makes no headway for 1.5 s (blocked, with where it stands), goes down on "
               "the way, or has not got there after S seconds (30 unless given)"});
}

}  // namespace

KitModule InputModule() { return {.name = "input", .kind = KitKind::Library, .install = hm::GateInput, .addVerbs = AddVerbs}; }

}  // namespace hollowmere
