/*
 * Checks that giving an object a parent keeps its world position by changing its local one, that a
 * cycle of parents is refused, and that a moved parent carries its child along.
 */
#include <gtest/gtest.h>

#include "core/Engine.h"
#include "core/Transform.h"

namespace hm {
namespace {

TEST(Transform, ReparentingKeepsTheWorldPose) {
  Engine engine;
  SceneObject& a = engine.CreateObject("a");
  SceneObject& b = engine.CreateObject("b");
  a.GetTransform().SetPosition({1, 2, 3});
  a.GetTransform().SetRotation(Quat::AngleAxis(90, Vec3::Up()));
  b.GetTransform().SetPosition({4, 0, 0});
  ASSERT_TRUE(b.GetTransform().SetParent(&a.GetTransform()));
  EXPECT_EQ(b.Parent(), &a);
  const Vec3 p = b.GetTransform().Position();
  EXPECT_NEAR(p.x, 4, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  // The world offset (3, -2, -3) seen from a parent turned 90 degrees about up.
  const Vec3 local = b.GetTransform().LocalPosition();
  EXPECT_NEAR(local.x, 3, 1e-5);
  EXPECT_NEAR(local.z, 3, 1e-5);
  EXPECT_FALSE(a.GetTransform().SetParent(&b.GetTransform())) << "a cycle is refused";
  a.GetTransform().SetPosition({0, 0, 0});
  // The local offset (3, -2, 3), turned by the parent's 90 degrees, is (3, -2, -3) again, now
  // measured from the origin.
  EXPECT_NEAR(b.GetTransform().Position().x, 3, 1e-5) << "children follow their parent";
}

}  // namespace
}  // namespace hm
