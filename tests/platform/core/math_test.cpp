/*
 * Checks that quaternions made from an angle and an axis give both back, turn vectors and measure
 * the angle between them.
 */
#include <gtest/gtest.h>

#include "core/Math.h"

namespace hm {
namespace {

TEST(Math, AngleAxisRoundTrips) {
  struct Case {
    float degrees;
    Vec3 axis;
  };
  for (Case c : {Case{90, {0, 1, 0}}, Case{45, {1, 1, 0}}, Case{179, {0, 0, 1}}, Case{10, {0, 0, -2}}}) {
    float deg;
    Vec3 axis;
    Quat::AngleAxis(c.degrees, c.axis).ToAngleAxis(deg, axis);
    // An axis such as {0, 0, -2} has length 2; the dot product below needs length 1.
    const Vec3 n = c.axis.Normalized();
    EXPECT_NEAR(deg, c.degrees, 1e-3);
    EXPECT_NEAR(Dot(axis, n), 1, 1e-5);
  }
  const Vec3 v = Quat::AngleAxis(90, Vec3::Up()) * Vec3::Forward();
  EXPECT_NEAR(v.x, 1, 1e-6);
  EXPECT_NEAR(v.z, 0, 1e-6);
  EXPECT_NEAR(AngleBetween(Quat::AngleAxis(30, Vec3::Up()), Quat::AngleAxis(-30, Vec3::Up())), 60, 1e-3);
}

}  // namespace
}  // namespace hm
