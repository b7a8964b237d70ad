/*
 * Checks that each time an enemy object is shown its AI health is refilled, even after death, and
 * its linked bar is hidden if there is one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MyEnemyHealthRefill.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

TEST(EnemyHealthRefill, EveryActivationRefillsAndHidesTheBar) {
  for (bool withBar : {true, false}) {
    hm::Engine engine;
    hm::SceneObject& enemy = engine.CreateObject("enemy");
    hm::SceneObject& bar = engine.CreateObject("bar");
    // Hidden first, so the components and the bar link are in place before Show activates the
    // enemy.
    enemy.Hide();
    auto& ai = enemy.Add<hm::AICombatController>();
    auto& refill = enemy.Add<MyEnemyHealthRefill>();
    if (withBar) refill.enemyBarUi = &bar;
    enemy.Show();
    EXPECT_EQ(refill.aiHealth.get(), &ai) << "found on its own object";
    ai.TakeDamage(90);
    enemy.Hide();
    enemy.Show();
    EXPECT_FLOAT_EQ(ai.Health(), 100);
    ai.TakeDamage(500);
    ASSERT_TRUE(ai.IsDead());
    enemy.Hide();
    enemy.Show();
    EXPECT_FALSE(ai.IsDead()) << "alive again";
    EXPECT_FLOAT_EQ(ai.Health(), 100);
    // Without a link the bar stays shown.
    EXPECT_EQ(bar.IsShown(), !withBar);
    EXPECT_EQ(engine.GetLog().ErrorCount(), 0u);
  }
}

}  // namespace
}  // namespace hollowmere
