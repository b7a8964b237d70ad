/*
 * Keeps the enlisted fighters and answers where their bodies are, which way they face and whose
 * body an object is part of. Two vectors run in parallel: the entry of shapes_ at an index caches
 * the capsule collider of the fighter at that index in fighters_, so both must change together.
 * CapsuleOf fills that cache on first use. Gap is separate geometry, the shortest distance between
 * two segments.
 */
#include "kits/controller/FightRoster.h"

#include <algorithm>
#include <cmath>

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "core/Transform.h"
#include "kits/controller/AIFighter.h"
#include "kits/controller/HealthController.h"
#include "physics/RigidBody.h"

namespace hm {

FightRoster& FightRoster::Of(Engine& engine) { return engine.Scoped<FightRoster>(); }

void FightRoster::Enlist(HealthController& fighter) {
  if (std::find(fighters_.begin(), fighters_.end(), &fighter) != fighters_.end()) return;
  fighters_.push_back(&fighter);
  shapes_.emplace_back();
}

void FightRoster::Leave(HealthController& fighter) {
  const auto at = std::find(fighters_.begin(), fighters_.end(), &fighter);
  if (at == fighters_.end()) return;
  // Erased first, since its index is worked out from `at`, which erasing from fighters_
  // invalidates.
  shapes_.erase(shapes_.begin() + (at - fighters_.begin()));
  fighters_.erase(at);
}

// Climbs from the object through its parents, so a collider on a child finds the fighter it
// belongs to, the nearest one up. Null in gives null out.
HealthController* FightRoster::FighterOf(const SceneObject* object) const {
  for (; object; object = object->Parent())
    for (HealthController* f : fighters_)
      if (&f->Object() == object) return f;
  return nullptr;
}

std::vector<FighterView> FightRoster::View() const {
  std::vector<FighterView> out;
  out.reserve(fighters_.size());
  for (const HealthController* f : fighters_) {
    FighterView v;
    v.object = &f->Object();
    v.position = f->GetTransform().Position();
    v.heading = Heading(f->Object());
    if (const auto* ai = f->Object().Get<AIFighter>()) v.doing = AIFighter::StateName(ai->GetState());
    v.health = f->Health();
    v.maxHealth = f->MaxHealth();
    v.down = f->IsDead();
    out.push_back(std::move(v));
  }
  return out;
}

const Collider* FightRoster::FindCapsule(const HealthController& fighter) {
  for (const auto& c : fighter.Object().Components()) {
    const auto* col = dynamic_cast<const Collider*>(c.get());
    Collider::Shape shape{};
    if (col && col->IsActiveAndEnabled() && col->ParseShape(shape) && shape == Collider::Shape::Capsule) return col;
  }
  return nullptr;
}

HitCapsule FightRoster::CapsuleOf(const HealthController& fighter) {
  const Collider* col = nullptr;
  const auto at = std::find(fighters_.begin(), fighters_.end(), &fighter);
  if (at == fighters_.end()) {
    col = FindCapsule(fighter);
  } else {
    Shape& s = shapes_[static_cast<std::size_t>(at - fighters_.begin())];
    col = s.capsule.get();
    // Searched again only when the cached collider is switched off. Finding none is remembered
    // too.
    if (!s.looked || (col && !col->IsActiveAndEnabled())) {
      col = FindCapsule(fighter);
      s.capsule = Ref<Collider>(const_cast<Collider*>(col));
      s.looked = true;
    }
  }
  const Transform& t = fighter.GetTransform();
  const Vec3 at3 = t.Position();
  // Without a capsule, a standing body 1.8 high is assumed, its rounded ends reaching from 0 to
  // 1.8 above the origin.
  if (!col) return {at3 + Vec3{0, 0.4f, 0}, at3 + Vec3{0, 1.4f, 0}, 0.4f};
  const float r = std::max(col->radius, 0.01f);
  // Half the distance between the end spheres' centres: height 1.8 and radius 0.4 give 0.5. A
  // height under two radii gives 0, a sphere.
  const float half = std::max(0.0f, col->height * 0.5f - r);
  const Quat rot = t.Rotation();
  const Vec3 centre = at3 + rot * col->center;
  const Vec3 up = rot * Vec3::Up();
  return {centre - up * half, centre + up * half, r};
}

// Degrees from 0 up to but not including 360: 0 along +z, 90 along +x. Facing straight up or down
// gives 0.
float FightRoster::Heading(const SceneObject& object) {
  const Vec3 f = object.GetTransform().Rotation() * Vec3::Forward();
  if (std::fabs(f.x) < 1e-6f && std::fabs(f.z) < 1e-6f) return 0;
  float degrees = std::atan2(f.x, f.z) * 57.29578f;
  if (degrees < 0) degrees += 360;
  // A tiny negative angle plus 360 can round to exactly 360.
  return degrees >= 360 ? 0 : degrees;
}

Vec3 FightRoster::Along(float heading) {
  const float r = heading * 0.017453292f;
  return {std::sin(r), 0, std::cos(r)};
}

SegmentGap Gap(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  // The classic closest-points-of-two-segments solution, degenerate segments included.
  const Vec3 d1 = b - a, d2 = d - c, r = a - c;
  const float aa = Dot(d1, d1), ee = Dot(d2, d2), f = Dot(d2, r);
  float s = 0, t = 0;
  constexpr float kTiny = 1e-9f;
  if (aa <= kTiny && ee <= kTiny) {
    s = t = 0;
  } else if (aa <= kTiny) {
    t = std::clamp(f / ee, 0.0f, 1.0f);
  } else {
    const float cc = Dot(d1, r);
    if (ee <= kTiny) {
      s = std::clamp(-cc / aa, 0.0f, 1.0f);
    } else {
      const float bb = Dot(d1, d2), denom = aa * ee - bb * bb;
      // Parallel segments have no single closest pair, so s starts at 0 and t follows from it.
      s = denom > kTiny ? std::clamp((bb * f - cc * ee) / denom, 0.0f, 1.0f) : 0.0f;
      t = (bb * s + f) / ee;
      // When t falls off the second segment it is pinned to that end, and s must be worked out
      // again for that end point.
      if (t < 0) {
        t = 0;
        s = std::clamp(-cc / aa, 0.0f, 1.0f);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((bb - cc) / aa, 0.0f, 1.0f);
      }
    }
  }
  return {Distance(a + d1 * s, c + d2 * t), s};
}

}  // namespace hm
