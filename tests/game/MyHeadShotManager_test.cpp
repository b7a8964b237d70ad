/*
 * Checks that a headshot shows one randomly chosen effect from the list, keeps its index in
 * randomNumber, and logs an error when the list is empty.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "MyHeadShotManager.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

TEST(HeadShot, ShowsOneOfItsEffectsAndAnEmptyListIsAFault) {
  hm::EngineOptions options;
  // A fixed seed makes the draws repeatable, so the check that 40 draws reach all three effects
  // cannot pass on one run and fail on the next.
  options.seed = 3;
  hm::Engine engine(options);
  auto& m = engine.CreateObject("headshots").Add<MyHeadShotManager>();
  std::vector<hm::SceneObject*> effects;
  for (int i = 0; i < 3; ++i) {
    effects.push_back(&engine.CreateObject("fx"));
    effects.back()->Hide();
    m.headshootEffects.push_back(effects.back());
  }
  std::set<int> seen;
  for (int i = 0; i < 40; ++i) {
    m.ShowHeadshotEffect();
    ASSERT_GE(m.randomNumber, 0);
    ASSERT_LT(m.randomNumber, 3);
    EXPECT_TRUE(effects[static_cast<std::size_t>(m.randomNumber)]->IsShown());
    seen.insert(m.randomNumber);
  }
  EXPECT_EQ(seen.size(), 3u);
  m.headshootEffects.clear();
  m.ShowHeadshotEffect();
  EXPECT_EQ(engine.GetLog().ErrorCount(), 1u);
}

}  // namespace
}  // namespace hollowmere
