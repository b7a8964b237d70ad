#include "kits/controller/PlayerController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "core/Text.h"
#include "input/Input.h"
#include "kits/KitTrace.h"
#include "kits/controller/ThirdPersonCamera.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"

namespace hm {

namespace {

constexpr float kDegrees = 180 / std::numbers::pi_v<float>;
// Farther than this between two steps, the character was put somewhere, not moved there.
constexpr float kTeleport = 2;

Vec3 Flat(Vec3 v) { return {v.x, 0, v.z}; }
Vec3 Limit(Vec3 v, float most) {
  const float len = v.Length();
  return len > most && len > 0 ? v * (most / len) : v;
}
// The unit direction `degrees` about the vertical from +z, clockwise seen from above.
Vec3 Along(float degrees) {
  const float r = degrees / kDegrees;
  return {std::sin(r), 0, std::cos(r)};
}

}  // namespace

void PlayerController::SetLocomotion(Locomotion mode) {
  locomotionType = mode == Locomotion::OnlyStrafe ? "OnlyStrafe" : "FreeWithStrafe";
}

Locomotion PlayerController::GetLocomotion() const {
  // The match is exact: "onlystrafe" gives FreeWithStrafe here, and CheckAuthoring reports it.
  return locomotionType == "OnlyStrafe" ? Locomotion::OnlyStrafe : Locomotion::FreeWithStrafe;
}

void PlayerController::Fall() {
  if (!IsDead() && IsActiveAndEnabled()) ChangeHealth(0);
}

void PlayerController::FallReported() {
  if (!IsDead() && IsActiveAndEnabled()) GoDownQuietly();
}

PlayerController* PlayerController::Playing(Engine& engine) {
  PlayerController* p = engine.FindFirst<PlayerController>();
  return p && p->IsEnabled() ? p : nullptr;
}

Activity PlayerController::GetActivity() const {
  if (IsDead()) return Activity::Down;
  if (!grounded_) return Activity::InTheAir;
  if (speed_ < 0.1f) return Activity::Standing;
  return speed_ > walkSpeed + 0.01f ? Activity::Running : Activity::Walking;
}

float PlayerController::Heading() const {
  const Vec3 f = GetTransform().Rotation() * Vec3::Forward();
  if (std::abs(f.x) < 1e-6f && std::abs(f.z) < 1e-6f) return 0;
  float h = std::atan2(f.x, f.z) * kDegrees;
  if (h < 0) h += 360;
  return h;
}

PlayerController::Capsule PlayerController::Shape() const {
  Capsule c;
  if (!collider_) collider_ = Ref<Collider>(Object().Get<Collider>());
  if (const Collider* col = collider_.get(); col && col->shape == "capsule") {
    c.radius = std::max(col->radius, 0.01f);
    c.height = std::max(col->height, 2 * c.radius);
    c.center = col->center;
  }
  return c;
}

Vec3 PlayerController::Feet() const {
  const Capsule c = Shape();
  return GetTransform().Position() + c.center - Vec3{0, c.height / 2, 0};
}

std::string PlayerController::Describe() const {
  std::string d = HealthController::Describe();
  if (GetLocomotion() == Locomotion::OnlyStrafe) d += ", strafing only";
  if (rotateByCamera) d += ", turns with the camera";
  if (Object().IsActive() && !IsDead()) {
    static constexpr const char* kDoing[] = {"standing", "walking", "running", "in the air", "down"};
    d += std::string(", ") + kDoing[static_cast<int>(GetActivity())] + ", facing " +
         std::to_string(static_cast<int>(std::lround(Heading())) % 360);
  }
  return d;
}

// Not said as a rule: a text field limited to two words.
void PlayerController::CheckAuthoring(std::vector<std::string>& faults) const {
  if (locomotionType != "FreeWithStrafe" && locomotionType != "OnlyStrafe")
    faults.push_back("locomotionType '" + locomotionType + "' is neither \"FreeWithStrafe\" nor \"OnlyStrafe\"");
  for (const auto& [value, name] : {std::pair{walkSpeed, "walkSpeed"}, std::pair{runSpeed, "runSpeed"},
                                    std::pair{acceleration, "acceleration"}, std::pair{airAcceleration, "airAcceleration"},
                                    std::pair{groundFriction, "groundFriction"}, std::pair{jumpSpeed, "jumpSpeed"},
                                    std::pair{coyoteTime, "coyoteTime"}, std::pair{jumpBufferTime, "jumpBufferTime"},
                                    std::pair{stepHeight, "stepHeight"}, std::pair{pushStrength, "pushStrength"},
                                    std::pair{lightMass, "lightMass"}})
    if (!(value >= 0)) faults.push_back(std::string(name) + " must not be negative, got " + FormatFloat(value));
  if (!(slopeLimit >= 0 && slopeLimit <= 90))
    faults.push_back("slopeLimit must be from 0 to 90 degrees, got " + FormatFloat(slopeLimit));
}

float PlayerController::SteeringYaw() {
  if (!camera_) camera_ = Ref<ThirdPersonCamera>(GetEngine().FindFirst<ThirdPersonCamera>());
  const ThirdPersonCamera* cam = camera_.get();
  return cam && cam->Object().IsActive() ? cam->Yaw() : Heading();
}

void PlayerController::TakeJumpPress() {
  if (!IsDead() && Input::Of(GetEngine()).TakePress(Button::Jump)) jumpAsked_ = GetEngine().GameTime();
}

void PlayerController::OnFrame() { TakeJumpPress(); }

void PlayerController::Face(float degrees) {
  const Quat want = Quat::AngleAxis(degrees, Vec3::Up());
  if (AngleBetween(want, GetTransform().Rotation()) > 0.01f) GetTransform().SetRotation(want);
}

void PlayerController::Probe(RigidBody& body, const Capsule& c, float dt) {
  PhysicsWorld& world = PhysicsWorld::Of(GetEngine());
  const Vec3 feet = Feet();
  // Reaching further down while walking on the ground keeps the feet on it down a ledge
  // or a slope; just after a jump, only what touches counts.
  const float reach = wasGrounded_ && !jumping_ ? stepHeight + 0.05f : 0.08f;
  const float r = c.radius * 0.9f;
  const Vec3 from = feet + Vec3{0, c.radius + 0.1f, 0};
  const Vec3 to = feet + Vec3{0, r - reach, 0};
  grounded_ = false;
  standingOn_ = nullptr;
  const auto hit = world.SphereSweep(from, to, r, &Object());
  if (!hit) return;
  const float centre = from.y + (to.y - from.y) * hit->fraction;
  groundGap_ = feet.y - (centre - r);
  groundNormal_ = hit->normal;
  const float walkable = std::cos(slopeLimit / kDegrees);
  grounded_ = hit->normal.y >= walkable - 1e-4f && body.Velocity().y <= jumpSpeed * 0.5f + 0.01f;
  if (grounded_) standingOn_ = hit->object;
  static_cast<void>(dt);
}

void PlayerController::Carry() {
  // Only a kinematic body carries: a dynamic one moves under the character by the physics,
  // and ground that is no body does not move.
  SceneObject* under = standingOn_;
  const RigidBody* rb = under ? under->Get<RigidBody>() : nullptr;
  if (!rb || !rb->kinematic || !rb->IsActiveAndEnabled()) under = nullptr;
  const Transform& t = under ? under->GetTransform() : GetTransform();
  if (under && under == carrier_.get()) {
    // Where the body it stands on has gone since the last step, and how far it turned,
    // the character goes too, the same part of the body under its feet.
    const Quat turn = t.Rotation() * carrierTurn_.Inverse();
    const Vec3 at = GetTransform().Position();
    const Vec3 moved = t.Position() + turn * (at - carrierAt_);
    if (moved != at) GetTransform().SetPosition(moved);
  }
  carrier_ = Ref<SceneObject>(under);
  if (under) {
    carrierAt_ = t.Position();
    carrierTurn_ = t.Rotation();
  }
}

void PlayerController::StepUp(RigidBody& body, const Capsule& c, Vec3 direction) {
  PhysicsWorld& world = PhysicsWorld::Of(GetEngine());
  const Vec3 feet = Feet();
  const auto wall = world.RayCast(feet + Vec3{0, 0.05f, 0}, feet + Vec3{0, 0.05f, 0} + direction * (c.radius + 0.2f),
                                  &Object());
  if (!wall || wall->normal.y > 0.7f) return;
  const Vec3 over = wall->point + direction * 0.05f;
  const auto top = world.RayCast(Vec3{over.x, feet.y + stepHeight + 0.05f, over.z}, Vec3{over.x, feet.y, over.z}, &Object());
  if (!top || top->normal.y < std::cos(slopeLimit / kDegrees)) return;
  const float rise = top->point.y - feet.y;
  if (rise <= 0.02f || rise > stepHeight) return;
  // A hop just high enough: the capsule's round foot then slides onto the ledge.
  const float g = std::max(0.0f, -PhysicsWorld::Of(GetEngine()).Gravity().y);
  const float need = std::sqrt(2 * g * (rise + 0.05f));
  if (body.Velocity().y < need) body.AddForce({0, need - body.Velocity().y, 0}, ForceMode::VelocityChange);
}

void PlayerController::OnPhysicsStep() {
  RigidBody* body = Object().Get<RigidBody>();
  if (!body || body->kinematic || !body->IsEnabled()) return;
  Engine& engine = GetEngine();
  PhysicsWorld& world = PhysicsWorld::Of(engine);
  world.SetCharacter(&Object());
  const float dt = static_cast<float>(engine.FixedStep());
  const double now = engine.GameTime();
  Input& input = Input::Of(engine);
  const Capsule c = Shape();

  if (IsDead() != fallenBefore_) {
    fallenBefore_ = IsDead();
    own_ = {};
    jumpAsked_ = lastGrounded_ = -1e9;
    jumping_ = false;
    const std::string who = Object().id.empty() ? Object().name : Object().id;
    const Vec3 at = Feet();
    const std::string where = " at (" + FormatFloat(at.x) + ", " + FormatFloat(at.y) + ", " + FormatFloat(at.z) + ")";
    if (IsDead()) {
      input.Clear();
      TraceKit(engine, "controller", who + " is down" + where);
    } else {
      // Revived where the level put it: it starts there at rest, not with the fall it had.
      body->SetVelocity({});
      TraceKit(engine, "controller", who + " is up again" + where);
    }
  }
  if (!IsDead() && Feet().y < killHeight) Fall();
  // Moved by the level further than it could go in a step (the revive at a checkpoint, a
  // shortcut): it arrives at rest, without the fall or run it had.
  const Vec3 here = GetTransform().Position();
  if (seen_ && Distance(here, lastPosition_) > kTeleport) {
    body->SetVelocity({});
    own_ = {};
  }

  wasGrounded_ = grounded_;
  Probe(*body, c, dt);
  if (!IsDead()) Carry();
  else carrier_.reset();
  if (grounded_) {
    lastGrounded_ = now;
    if (body->Velocity().y <= 0.01f) jumping_ = false;
  }

  // What the stick asks, relative to where the camera faces.
  Vec3 want;
  speed_ = 0;
  float facing = Heading();
  if (!IsDead()) {
    TakeJumpPress();
    const StickPosition s = input.Stick();
    const float yaw = SteeringYaw();
    const Vec3 forward = Along(yaw), right = Along(yaw + 90);
    Vec3 dir = right * s.x + forward * s.y;
    const float amount = std::min(dir.Length(), 1.0f);
    if (amount > 1e-3f) {
      dir = dir / dir.Length();
      speed_ = amount <= 0.5f ? walkSpeed * amount * 2 : walkSpeed + (runSpeed - walkSpeed) * (amount - 0.5f) * 2;
      want = dir * speed_;
      // No climbing what is too steep: the part of the way up such a slope is dropped.
      if (!grounded_ && wasGrounded_ && groundNormal_.y < std::cos(slopeLimit / kDegrees)) {
        const Vec3 up = Flat(groundNormal_).Normalized() * -1;
        if (const float into = Dot(want, up); into > 0) want -= up * into;
      }
      if (GetLocomotion() == Locomotion::FreeWithStrafe && !rotateByCamera) facing = std::atan2(dir.x, dir.z) * kDegrees;
    }
    if (GetLocomotion() == Locomotion::OnlyStrafe || rotateByCamera) facing = yaw;

    // A jump from the ground, a moment after leaving it, or pressed a moment before landing.
    if (now - jumpAsked_ <= jumpBufferTime + 1e-6 && now - lastGrounded_ <= coyoteTime + 1e-6 && !jumping_) {
      const float vy = body->Velocity().y;
      if (vy < jumpSpeed) body->AddForce({0, jumpSpeed - vy, 0}, ForceMode::VelocityChange);
      jumping_ = true;
      grounded_ = false;
      TraceKit(engine, "controller", (Object().id.empty() ? Object().name : Object().id) + " jumps");
      jumpAsked_ = lastGrounded_ = -1e9;
    }
  }

  // Only what the character still has of its own motion is its own: a wall took the rest.
  const Vec3 moving = Flat(body->Velocity());
  if (const float own = own_.Length(); own > 0) own_ = own_ * (std::clamp(Dot(moving, own_) / own, 0.0f, own) / own);
  const Vec3 change = Limit(want - own_, (grounded_ ? acceleration : airAcceleration) * dt);
  own_ += change;
  Vec3 total = change;
  // On the ground, motion the character did not make (a slide, a bump) dies away, unless
  // something pushes it now.
  const bool pushed = body->LastForce(ForceMode::ContinuousForce) != Vec3{} ||
                      body->PendingForce(ForceMode::ContinuousForce) != Vec3{};
  if (grounded_ && !pushed) {
    const Vec3 other = moving - (own_ - change);
    total -= Limit(other, groundFriction * dt);
  }
  if (total != Vec3{}) body->AddForce(total, ForceMode::VelocityChange);

  // A body without gravity of its own has it from here, in the air only: on the ground it
  // rests exactly where it stands.
  if (!grounded_ && !body->gravity) body->AddForce(world.Gravity(), ForceMode::Acceleration);
  if (grounded_ && !jumping_) {
    // Down a ledge or a slope the feet stay on the ground instead of flying off it.
    if (wasGrounded_ && groundGap_ > 0.03f) {
      const float down = -groundGap_ / dt;
      if (body->Velocity().y > down) body->AddForce({0, down - body->Velocity().y, 0}, ForceMode::VelocityChange);
    }
    if (speed_ > 0.1f) StepUp(*body, c, want.Normalized());
  }

  // Light bodies in the way are pushed along, never harder than the character may push.
  if (speed_ > 0.1f) {
    const Vec3 dir = want.Normalized();
    const Vec3 mid = GetTransform().Position() + c.center;
    if (const auto hit = world.CapsuleSweep(mid, mid + dir * 0.1f, c.radius, c.height, &Object()); hit && hit->object) {
      RigidBody* other = hit->object->Get<RigidBody>();
      if (other && !other->kinematic && other->EffectiveMass() <= lightMass)
        other->AddForce(dir * pushStrength, ForceMode::ContinuousForce);
    }
  }
  if (!IsDead()) Face(facing);
  lastPosition_ = here;
  seen_ = true;
}

}  // namespace hm
