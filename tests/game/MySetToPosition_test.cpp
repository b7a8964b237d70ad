/*
 * Checks two ways of placing an object: copying another transform's position and rotation, and
 * joining a new parent without moving in the world. The steps build on one another, as the pose
 * copied first is the one the new parent must not disturb.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MySetToPosition.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

TEST(SetToPosition, SnapsToAPoseOrBecomesAChildWhereItStands) {
  hm::Engine engine;
  hm::SceneObject& crate = engine.CreateObject("crate");
  auto& mover = crate.Add<MySetToPosition>();
  hm::SceneObject& home = engine.CreateObject("home");
  home.GetTransform().SetPosition({1, 2, 3});
  home.GetTransform().SetRotation(hm::Quat::AngleAxis(45, {0, 1, 0}));
  mover.SetToPosition(&home.GetTransform());
  EXPECT_FLOAT_EQ(crate.GetTransform().Position().y, 2);
  EXPECT_EQ(crate.GetTransform().Rotation(), home.GetTransform().Rotation());

  // The cart is both moved and turned, so a crate that kept its local pose would leave (1, 2, 3).
  hm::SceneObject& cart = engine.CreateObject("cart");
  cart.GetTransform().SetPosition({10, 0, 0});
  cart.GetTransform().SetRotation(hm::Quat::AngleAxis(90, {0, 1, 0}));
  mover.SetAsChildOff(&cart);
  EXPECT_EQ(crate.Parent(), &cart);
  const hm::Vec3 p = crate.GetTransform().Position();
  EXPECT_NEAR(p.x, 1, 1e-5);
  EXPECT_NEAR(p.y, 2, 1e-5);
  EXPECT_NEAR(p.z, 3, 1e-5);
  mover.SetToPosition(nullptr);
  mover.SetAsChildOff(&crate);  // into its own subtree: refused
  EXPECT_EQ(engine.GetLog().ErrorCount(), 2u);
  EXPECT_EQ(crate.Parent(), &cart);
}

}  // namespace
}  // namespace hollowmere
