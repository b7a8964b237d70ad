/*
 * Checks that the holder shows and hides an item by its index, and that an index outside the list
 * logs an error and changes nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MyMainPlayerItemsHolder.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

TEST(ItemsHolder, ShowsAndHidesByIndexAndAnIndexOutsideIsAFault) {
  hm::Engine engine;
  auto& holder = engine.CreateObject("player").Add<MyMainPlayerItemsHolder>();
  hm::SceneObject& bow = engine.CreateObject("bow");
  holder.items = {&bow};
  holder.ShowHideItem(false, 0);
  EXPECT_FALSE(bow.IsShown());
  holder.ShowHideItem(true, 0);
  EXPECT_TRUE(bow.IsShown());
  // One item makes 0 the only valid index, so three bad calls log three errors.
  for (std::int32_t bad : {1, -1, INT32_MIN}) holder.ShowHideItem(false, bad);
  EXPECT_TRUE(bow.IsShown());
  EXPECT_EQ(engine.GetLog().ErrorCount(), 3u);
}

}  // namespace
}  // namespace hollowmere
