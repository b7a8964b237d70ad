/*
 * Rotation arithmetic that takes and gives degrees but computes in radians, and answers a
 * near-zero length with a zero vector or the identity instead of dividing by it.
 */
#include "core/Math.h"

#include <algorithm>
#include <numbers>

namespace hm {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;
}  // namespace

Vec3 Vec3::Normalized() const {
  const float len = Length();
  return len > 1e-12f ? *this / len : Vec3{};
}

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
  const Vec3 n = axis.Normalized();
  if (n == Vec3{}) return Identity();
  const float half = degrees * kDegToRad * 0.5f;
  const float s = std::sin(half);
  return {std::cos(half), n.x * s, n.y * s, n.z * s};
}

void Quat::ToAngleAxis(float& degrees, Vec3& axis) const {
  Quat q = Normalized();
  if (q.w < 0) q = {-q.w, -q.x, -q.y, -q.z};  // same rotation, angle in [0, 180]
  // Rounding can leave w just above 1, which would make the root NaN.
  const float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
  degrees = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f)) * kRadToDeg;
  axis = s < 1e-6f ? Vec3::Right() : Vec3{q.x / s, q.y / s, q.z / s};
}

// The product turns by o first, then by this.
Quat Quat::operator*(Quat o) const {
  return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
          w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
}

// Holds for unit quaternions: 90 degrees about z takes (1,0,0) through t = (0,1.41,0) to (0,1,0).
Vec3 Quat::operator*(Vec3 v) const {
  const Vec3 u{x, y, z};
  const Vec3 t = 2.0f * Cross(u, v);
  return v + w * t + Cross(u, t);
}

Quat Quat::Normalized() const {
  const float len = std::sqrt(w * w + x * x + y * y + z * z);
  return len > 1e-12f ? Quat{w / len, x / len, y / len, z / len} : Identity();
}

float AngleBetween(Quat a, Quat b) {
  // q and -q are one rotation, so dropping the sign gives the shorter angle, at most 180.
  const float d = std::abs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
  return 2.0f * std::acos(std::min(1.0f, d)) * kRadToDeg;
}

}  // namespace hm
