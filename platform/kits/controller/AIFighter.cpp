/*
 * Runs a computer-controlled fighter as a state machine that OnPhysicsStep advances: it chases a
 * target in sight, winds up, strikes, cools down, and walks back to its post when nobody is left
 * to fight. The target is whatever fighter the head tracker looks at, looked up anew each time
 * through the roster. Reach and facing tests pick the state, and Face with Steer or Stop turns and
 * moves the body. OnEnable has to come first, since it fetches the components and records the post
 * that the steps rely on.
 */
#include "kits/controller/AIFighter.h"

#include <algorithm>
#include <cmath>

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "core/Text.h"
#include "core/Transform.h"
#include "kits/KitTrace.h"
#include "kits/controller/AIHeadTrack.h"
#include "kits/controller/FightRoster.h"
#include "kits/controller/HealthController.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"

namespace hm {

namespace {

constexpr float kPostRadius = 0.3f;     // this near its post, it stands
constexpr float kLookAhead = 1.2f;      // how far ahead it looks for what is in its way
constexpr float kChestHeight = 1.0f;    // where it looks from, above its origin
constexpr float kVerticalReach = 1.5f;  // a target this far above or below is out of reach
constexpr std::uint8_t kSteerEvery = 4;  // steps between two looks ahead

Vec3 Flat(Vec3 v) { return {v.x, 0, v.z}; }

std::string NameOf(const SceneObject& o) { return o.id.empty() ? o.name : o.id; }

}  // namespace

const char* AIFighter::StateName(State state) {
  switch (state) {
    case State::AtPost: return "at its post";
    case State::Returning: return "returning to its post";
    case State::Chasing: return "chasing";
    case State::WindingUp: return "winding up";
    case State::CoolingDown: return "cooling down";
    case State::Idle: return "standing";
    case State::Down: return "down";
  }
  return "?";
}

void AIFighter::OnEnable() {
  roster_ = &FightRoster::Of(GetEngine());
  world_ = &PhysicsWorld::Of(GetEngine());
  health_ = Object().Get<AICombatController>();
  head_ = Object().Get<AIHeadTrack>();
  body_ = Object().Get<RigidBody>();
  // The post is wherever it stands when enabled, so enabling it again elsewhere moves the post
  // there.
  post_ = GetTransform().Position();
  // Shown again (a wave, a reset): it starts afresh, never in the middle of a blow.
  state_ = State::AtPost;
  windUp_ = coolDown_ = 0;
  // Zero makes the next Steer look ahead at once instead of using up an old turn.
  steerCheck_ = 0;
  steerTurn_ = 0;
}

void AIFighter::OnDisable() {
  // Set directly, not through Enter, so no trace line is written.
  state_ = State::AtPost;
  windUp_ = coolDown_ = 0;
}

// Null without a head tracker, a look target or a fighter on that object, and when the target is
// the fighter itself. A dead target is still returned, so callers test IsDead themselves.
HealthController* AIFighter::Target() const {
  const Transform* t = head_ ? head_->mainLookTarget.get() : nullptr;
  if (!t) return nullptr;
  HealthController* target = roster_ ? roster_->FighterOf(&t->Object()) : nullptr;  // never shown: none
  return target && target != health_ ? target : nullptr;
}

// Measures the flat gap between the surfaces of the two capsules: centres 2 apart with radii of
// 0.4 each leave 1.2 to compare with attackReach. Overlapping capsules give a negative gap, which
// is in reach. Needs roster_ and health_ to be set.
bool AIFighter::InReach(const HealthController& target) const {
  FightRoster& roster = *roster_;
  const HitCapsule mine = roster.CapsuleOf(*health_);
  const HitCapsule theirs = roster.CapsuleOf(target);
  const Vec3 me = GetTransform().Position(), them = target.GetTransform().Position();
  if (std::fabs(them.y - me.y) > kVerticalReach) return false;
  const float gap = Flat(theirs.Centre() - mine.Centre()).Length() - mine.radius - theirs.radius;
  return gap <= attackReach;
}

bool AIFighter::InFront(Vec3 point) const {
  const Vec3 to = Flat(point - GetTransform().Position());
  const float len = to.Length();
  // A point right on top of it has no direction and counts as in front; this also avoids dividing
  // by zero.
  if (len < 1e-4f) return true;
  const Vec3 facing = FightRoster::Along(FightRoster::Heading(Object()));
  // Rounding can push the dot product just past 1, where acos would give NaN and the test would
  // fail.
  const float cosine = std::clamp(Dot(facing, to / len), -1.0f, 1.0f);
  // attackArc is the full width: 90 allows 45 degrees to either side.
  return std::acos(cosine) * 57.29578f <= attackArc * 0.5f + 1e-3f;
}

void AIFighter::Enter(State state, const HealthController* target) {
  // OnPhysicsStep calls this on every step, so this return is what limits the trace to one line
  // per change.
  if (state == state_) return;
  state_ = state;
  // A line for what a player would notice; a cool-down between blows is not one.
  const std::string who = NameOf(Object());
  const std::string whom = target ? QuoteText(NameOf(target->Object())) : std::string("?");
  std::string line;
  switch (state) {
    case State::AtPost: line = who + " is back at its post"; break;
    case State::Returning: line = who + " walks back to its post"; break;
    case State::Chasing: line = who + " chases " + whom; break;
    case State::WindingUp: line = who + " winds up at " + whom; break;
    // The state has changed already; only the line is left out.
    case State::CoolingDown: return;
    case State::Idle: line = who + " stands"; break;
    case State::Down: line = who + " is down"; break;
  }
  TraceKit(GetEngine(), "controller", line);
}

void AIFighter::Face(Vec3 point, float dt) {
  const Vec3 to = Flat(point - GetTransform().Position());
  if (to.Length() < 1e-3f) return;
  const float want = std::atan2(to.x, to.z) * 57.29578f;
  const float now = FightRoster::Heading(Object());
  // Brings the difference into -180..180 so it turns the shorter way: from 350 to 10 is -340,
  // which becomes 20.
  float turn = std::remainder(want - now, 360.0f);
  // turnSpeed is in degrees per second: 360 with a step of 0.02 s allows 7.2 degrees.
  const float most = std::max(0.0f, turnSpeed) * dt;
  if (std::fabs(turn) < 0.01f) return;  // facing it already: the transform is left unwritten
  turn = std::clamp(turn, -most, most);
  GetTransform().SetRotation(Quat::AngleAxis(now + turn, Vec3::Up()));
}

// Moves one step towards `goal`, going round obstacles. `goalObject` is the one object that does
// not count as an obstacle; null means that whatever the ray hits does.
void AIFighter::Steer(Vec3 goal, const SceneObject* goalObject, float speed, float dt) {
  const Vec3 me = GetTransform().Position();
  Vec3 want = Flat(goal - me);
  const float len = want.Length();
  if (len < 1e-4f) return Stop(dt);
  want = want / len;
  // Round what stands in the way: the first of a few turns to either side, starting with
  // the side it turned to last, that leaves the way ahead clear. Looked for again every
  // few steps, the turn kept in between: rays are most of what a chase costs.
  if (steerCheck_ == 0) {
    steerCheck_ = kSteerEvery;
    PhysicsWorld& world = *world_;
    const Vec3 eye = me + Vec3{0, kChestHeight, 0};
    // Looks no further than the goal, so that a wall behind it does not count as in the way.
    const float look = std::min(kLookAhead, len);
    auto clear = [&](Vec3 dir) {
      auto hit = world.RayCast(eye, eye + dir * look, &Object());
      // Its target is what it runs to; anyone else, a wall or a prop, is gone round.
      return !hit || (goalObject && hit->object == goalObject);
    };
    // Starts from straight ahead at each look, so a detour ends once the way is clear. If none of
    // the six turns is clear it stays 0 and the fighter presses straight on.
    steerTurn_ = 0;
    if (!clear(want)) {
      for (float angle : {35.0f, 70.0f, 105.0f}) {
        // With steerSide_ at 1 the order is 35, -35, 70, -70, 105, -105, so the smallest clear
        // turn wins and the side breaks ties. Remembering the side keeps it from swaying left and
        // right before the same obstacle.
        for (int side : {int{steerSide_}, -int{steerSide_}})
          if (clear(Quat::AngleAxis(angle * side, Vec3::Up()) * want)) {
            steerTurn_ = angle * side;
            steerSide_ = static_cast<std::int8_t>(side);
            break;
          }
        if (steerTurn_ != 0) break;
      }
    }
  }
  // Set to 4 at a look and lowered on each call, so rays are cast on calls 1, 5, 9 and so on.
  --steerCheck_;
  // The kept turn is applied to a direction worked out afresh, so it follows a moving goal between
  // looks.
  if (steerTurn_ != 0) want = Quat::AngleAxis(steerTurn_, Vec3::Up()) * want;
  const Vec3 velocity = want * speed;
  // With no body for forces to act on, the transform is moved directly, at full speed and without
  // the acceleration limit.
  if (!body_ || !body_->IsActiveAndEnabled() || body_->kinematic) {
    GetTransform().SetPosition(me + velocity * dt);
    return;
  }
  // Only the flat velocity is corrected, which leaves falling to the physics. An acceleration of
  // 20 with a step of 0.02 s changes the speed by at most 0.4.
  Vec3 change = velocity - Flat(body_->Velocity());
  const float most = std::max(0.0f, acceleration) * dt;
  if (change.Length() > most) change = change.Normalized() * most;
  if (change != Vec3{}) body_->AddForce(change, ForceMode::VelocityChange);
}

void AIFighter::Stop(float dt) {
  // Without a body to push there is nothing to brake: such a fighter stands as soon as Steer is no
  // longer called.
  if (!body_ || !body_->IsActiveAndEnabled() || body_->kinematic) return;
  Vec3 change = -Flat(body_->Velocity());
  if (change.Length() < 1e-4f) return;
  const float most = std::max(0.0f, acceleration) * dt;
  // A remainder under the limit is taken off whole, so braking ends at rest and does not push it
  // backwards.
  if (change.Length() > most) change = change.Normalized() * most;
  body_->AddForce(change, ForceMode::VelocityChange);
}

void AIFighter::OnPhysicsStep() {
  if (!health_) return;
  const float dt = static_cast<float>(GetEngine().FixedStep());
  if (health_->IsDead()) {
    // Drops a blow in preparation, so one begun before death cannot land later.
    windUp_ = 0;
    Enter(State::Down, nullptr);
    return Stop(dt);
  }
  if (!health_->isAggressive) {
    windUp_ = 0;
    Enter(State::Idle, nullptr);
    return Stop(dt);
  }
  // Runs down while chasing or returning too, but stands still while dead or not aggressive, as
  // those cases return above.
  coolDown_ = std::max(0.0f, coolDown_ - dt);
  HealthController* target = Target();
  const bool alive = target && !target->IsDead();
  const Vec3 me = GetTransform().Position();
  // Sight is flat distance alone: neither walls nor the way it faces matter here.
  const bool seen = alive && Flat(target->GetTransform().Position() - me).Length() <= sightRange;

  if (state_ == State::WindingUp) {
    if (!seen) {  // the target fell or got away: the blow is given up
      // Falls through to the choice below, which sends it back to its post or lets it stand there
      // in this same step.
      windUp_ = 0;
    } else {
      Face(target->GetTransform().Position(), dt);
      Stop(dt);
      windUp_ -= dt;
      // The small margin absorbs rounding from the repeated subtraction, which could otherwise
      // cost one more step.
      if (windUp_ > 1e-6f) return;
      windUp_ = 0;
      // A miss costs the same cool-down as a hit.
      coolDown_ = std::max(0.0f, coolDown);
      // Reach and facing are tested again now, so a target that moved away during the wind-up is
      // missed.
      const bool lands = InReach(*target) && InFront(target->GetTransform().Position());
      TraceKit(GetEngine(), "controller",
               NameOf(Object()) + (lands ? " strikes " : " misses ") + QuoteText(NameOf(target->Object())) +
                   (lands ? " for " + FormatFloat(attackDamage) : ""));
      // State and timers are settled before TakeDamage, so whatever the damage sets off finds this
      // blow finished.
      state_ = State::CoolingDown;
      if (lands) target->TakeDamage(attackDamage);
      return;
    }
  }

  if (seen) {
    const Vec3 at = target->GetTransform().Position();
    if (InReach(*target)) {
      Face(at, dt);
      Stop(dt);
      if (coolDown_ <= 0 && InFront(at)) {
        // Even a windUpTime of 0 strikes on the next step, not in this one.
        windUp_ = std::max(0.0f, windUpTime);
        Enter(State::WindingUp, target);
      } else {
        // Also the state while it is still turning towards a target in reach, even with no
        // cool-down left.
        Enter(State::CoolingDown, target);
      }
    } else {
      Enter(State::Chasing, target);
      Face(at, dt);
      Steer(at, &target->Object(), runSpeed, dt);
    }
    return;
  }
  if (Flat(post_ - me).Length() > kPostRadius) {
    Enter(State::Returning, nullptr);
    Face(post_, dt);
    Steer(post_, nullptr, runSpeed, dt);
  } else {
    Enter(State::AtPost, nullptr);
    Stop(dt);
  }
}

std::string AIFighter::Describe() const {
  std::string d = StateName(state_);
  if (state_ == State::Chasing || state_ == State::WindingUp || state_ == State::CoolingDown)
    if (const HealthController* t = Target()) d += (state_ == State::Chasing ? " " : " at ") + QuoteText(NameOf(t->Object()));
  // The remainder after rounding turns 359.6 into 0, not 360.
  return d + ", facing " + std::to_string(std::lround(FightRoster::Heading(Object())) % 360);
}

void AIFighter::CheckAuthoring(std::vector<std::string>& faults) const {
  // Each value is tested below with a negated comparison, so NaN is reported as well as negative
  // numbers; infinities are caught by isfinite.
  const std::pair<const char*, float> fields[] = {
      {"sightRange", sightRange}, {"runSpeed", runSpeed},       {"acceleration", acceleration},
      {"turnSpeed", turnSpeed},   {"attackReach", attackReach}, {"attackArc", attackArc},
      {"attackDamage", attackDamage}, {"windUpTime", windUpTime}, {"coolDown", coolDown}};
  for (const auto& [name, value] : fields)
    if (!(value >= 0) || !std::isfinite(value)) faults.push_back(std::string(name) + " " + FormatFloat(value) + " is not a number of 0 or more");
  // Without one health_ stays null and OnPhysicsStep returns at once, so the fighter would do
  // nothing.
  if (!Object().Get<AICombatController>()) faults.push_back("AIFighter needs an AICombatController on the same object");
}

}  // namespace hm
