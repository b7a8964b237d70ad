// Single-precision 3D math: vectors and unit quaternions. Angles are in degrees,
// as scene files and the game's tuning values give them.
#pragma once

#include <cmath>

namespace hm {

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { return *this = *this + o; }
  Vec3& operator-=(Vec3 o) { return *this = *this - o; }
  Vec3& operator*=(float s) { return *this = *this * s; }
  constexpr bool operator==(const Vec3&) const = default;

  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  Vec3 Normalized() const;

  static constexpr Vec3 Zero() { return {}; }
  static constexpr Vec3 Up() { return {0, 1, 0}; }
  static constexpr Vec3 Forward() { return {0, 0, 1}; }
  static constexpr Vec3 Right() { return {1, 0, 0}; }
};

inline constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
inline constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }

// Unit quaternion; w is the scalar part.
struct Quat {
  float w = 1, x = 0, y = 0, z = 0;

  constexpr Quat() = default;
  constexpr Quat(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

  static constexpr Quat Identity() { return {}; }
  // Rotation of `degrees` about `axis` (need not be unit length; a zero axis gives identity).
  static Quat AngleAxis(float degrees, Vec3 axis);
  // The inverse of AngleAxis: angle in [0, 360), unit axis (x axis for the identity).
  void ToAngleAxis(float& degrees, Vec3& axis) const;

  Quat operator*(Quat o) const;
  Vec3 operator*(Vec3 v) const;  // rotates v
  Quat Inverse() const { return {w, -x, -y, -z}; }
  Quat Normalized() const;
  constexpr bool operator==(const Quat&) const = default;
};

// Angle between two rotations in degrees, 0 when they are the same rotation.
float AngleBetween(Quat a, Quat b);

}  // namespace hm
