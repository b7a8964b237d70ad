#include "kits/controller/ThirdPersonCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "core/Text.h"
#include "input/Input.h"
#include "kits/controller/PlayerController.h"
#include "physics/PhysicsWorld.h"

namespace hm {

namespace {
constexpr float kRadians = std::numbers::pi_v<float> / 180;
// How far from a wall the camera stays when one stands between it and the character.
constexpr float kWallGap = 0.2f;
}  // namespace

void CameraStateList::CheckAuthoring(std::vector<std::string>& faults) const {
  if (!(distance >= 0)) faults.push_back("distance must not be negative, got " + FormatFloat(distance));
  if (!std::isfinite(height)) faults.push_back("height must be a number");
}

void ThirdPersonCamera::ChangeCameraStateList(CameraStateList* list) {
  cameraStateList = Ref<CameraStateList>(list);
  ++switches_;
}

std::string ThirdPersonCamera::Describe() const {
  const CameraStateList* list = cameraStateList.get();
  std::string d;
  if (!list) {
    d = "camera, default framing";
  } else {
    const SceneObject& o = list->Object();
    d = "camera states " + QuoteText(o.id.empty() ? o.name : o.id);
  }
  if (distanceNow_ < 0) return d;
  d += ", facing " + std::to_string(static_cast<int>(std::lround(yaw_)) % 360);
  if (distanceWanted_ <= 0) return d + ", at the head";
  if (distanceNow_ + 0.01f < distanceWanted_) return d + ", pulled in to " + FormatFloat(distanceNow_) + " by a wall";
  return d + ", " + FormatFloat(distanceNow_) + " behind";
}

void ThirdPersonCamera::OnFrame() {
  Engine& engine = GetEngine();
  PlayerController* p = following_.get();
  if (!p || !p->Object().IsActive()) {
    p = PlayerController::Playing(engine);
    following_ = Ref<PlayerController>(p);
    placed_ = false;
  }
  if (!p) {
    distanceNow_ = -1;
    return;
  }
  if (!placed_) {
    yaw_ = p->Heading();  // it starts behind the character, looking where it looks
    placed_ = true;
  }
  const LookDelta look = Input::Of(engine).TakeLook();
  float sx = 1, sy = 1;
  // The sensitivity matters only to a look that turns: most frames have none.
  const bool turning = look.yaw != 0 || look.pitch != 0;
  if (const auto* touch = turning ? engine.FindFirst<TouchCameraControl>() : nullptr) {
    sx = std::isfinite(touch->sensitivityX) ? touch->sensitivityX : 1;
    sy = std::isfinite(touch->sensitivityY) ? touch->sensitivityY : 1;
  }
  yaw_ = std::fmod(yaw_ + look.yaw * sx, 360.0f);
  if (yaw_ < 0) yaw_ += 360;
  pitch_ = std::clamp(pitch_ + look.pitch * sy, kMinPitch, kMaxPitch);

  const CameraStateList* list = cameraStateList.get();
  distanceWanted_ = list ? std::max(0.0f, list->distance) : 4.0f;
  const float height = list && std::isfinite(list->height) ? list->height : 1.7f;
  const Vec3 pivot = p->Feet() + Vec3{0, height, 0};
  const float y = yaw_ * kRadians, up = pitch_ * kRadians;
  const Vec3 view{std::sin(y) * std::cos(up), std::sin(up), std::cos(y) * std::cos(up)};
  Vec3 at = pivot;
  distanceNow_ = 0;
  if (distanceWanted_ > 0) {
    const Vec3 back = pivot - view * distanceWanted_;
    distanceNow_ = distanceWanted_;
    // Never behind a wall: a ray back from the character stops the camera short of it.
    if (const auto hit = PhysicsWorld::Of(engine).RayCast(pivot, back, &p->Object()))
      distanceNow_ = std::max(0.0f, distanceWanted_ * hit->fraction - kWallGap);
    at = pivot - view * distanceNow_;
  }
  // Written only when it moves: a transform written wakes the physics' pose checks.
  Transform& t = GetTransform();
  const Quat turn = Quat::AngleAxis(yaw_, Vec3::Up()) * Quat::AngleAxis(-pitch_, Vec3::Right());
  if (t.Position() != at) t.SetPosition(at);
  if (t.Rotation() != turn) t.SetRotation(turn);
}

}  // namespace hm

namespace hm {

std::string TouchCameraControl::Describe() const {
  // Exact comparison suffices, since SetSensitivity gives both axes the same value.
  if (sensitivityX == sensitivityY) return "touch sensitivity " + FormatFloat(sensitivityX);
  return "touch sensitivity " + FormatFloat(sensitivityX) + " by " + FormatFloat(sensitivityY);
}

}  // namespace hm
