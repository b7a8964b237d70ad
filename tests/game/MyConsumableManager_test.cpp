/*
 * Checks the component that keeps the lives and coins balances in the save store and mirrors them
 * in text labels. A change call reads the stored balance, adds to it within the int range, writes
 * the sum back and updates its own label. Creating the ledger only shows the balances, falling
 * back to 3 lives and 0 coins when nothing is stored. Values wanted at the start must be stored
 * before Create.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "GameScenes.h"
#include "MyConsumableManager.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

// The ledger of scenes/ledger.json, with one label per balance, or of
// scenes/ledger_without_labels.json; Create loads it after the test set up the store.
struct Ledger {
  hm::Engine engine;
  hm::TextLabel* lives = nullptr;
  hm::TextLabel* coins = nullptr;
  MyConsumableManager* ledger = nullptr;

  void Create(bool withLabels = true) {
    test::LoadGameScene(engine, withLabels ? "ledger.json" : "ledger_without_labels.json");
    ledger = &test::On<MyConsumableManager>(engine, "ledger");
    if (withLabels) {
      lives = &test::On<hm::TextLabel>(engine, "lives");
      coins = &test::On<hm::TextLabel>(engine, "coins");
    }
  }
};

TEST(Ledger, FreshInstallShowsDefaultsAndWritesNothing) {
  Ledger t;
  t.Create();
  EXPECT_EQ(t.lives->text, "x3");
  EXPECT_EQ(t.coins->text, "x0");
  EXPECT_TRUE(t.engine.Save().List().empty());
}

TEST(Ledger, ChangesStartFromTheStoredBalance) {
  struct Case {
    const char* name;
    std::optional<int> storedCoins;  // before the ledger is created
    std::optional<int> storedLater;  // written by someone else after creation
    int add;
    int expected;
  };
  // The saturating cases run four past each end: INT_MAX - 1 + 5 is held at INT_MAX, and INT_MIN +
  // 1 - 5 at INT_MIN.
  const Case cases[] = {
      {"fresh install", std::nullopt, std::nullopt, 10, 10},
      {"zero rewrites the same balance", 7, std::nullopt, 0, 7},
      {"below zero is applied", 20, std::nullopt, -30, -10},
      {"another writer's change is kept", 20, 50, 5, 55},
      {"saturates at the top", INT_MAX - 1, std::nullopt, 5, INT_MAX},
      {"saturates at the bottom", INT_MIN + 1, std::nullopt, -5, INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger t;
    if (c.storedCoins) t.engine.Save().WriteInt(keys::Coins, *c.storedCoins);
    t.Create();
    // This write goes past the ledger; 50 + 5 = 55 proves that AddCoins reads the store again
    // instead of using a value kept from creation, which would give 25.
    if (c.storedLater) t.engine.Save().WriteInt(keys::Coins, *c.storedLater);
    t.lives->text = "untouched";
    t.ledger->AddCoins(c.add);
    EXPECT_EQ(t.engine.Save().ReadInt(keys::Coins, -1), c.expected);
    EXPECT_EQ(t.coins->text, "x" + std::to_string(c.expected));
    EXPECT_EQ(t.ledger->remaining_Coins, c.expected);
    EXPECT_EQ(t.lives->text, "untouched") << "a coin change leaves the lives labels alone";
  }
}

TEST(Ledger, LivesUseTheirOwnKeyAndDefault) {
  Ledger t;
  t.Create();
  t.ledger->AddLifes(-1);
  EXPECT_EQ(t.engine.Save().ReadInt(keys::Lifes, -1), 2);
  EXPECT_EQ(t.lives->text, "x2");
  t.ledger->AddLifes(-1);
  t.ledger->AddLifes(-1);
  t.ledger->AddLifes(-1);
  // Four calls take the default 3 down to -1, as the balance has no floor at zero.
  EXPECT_EQ(t.lives->text, "x-1");
  EXPECT_FALSE(t.engine.Save().Has(keys::Coins));
}

TEST(Ledger, WithoutLabelsBalancesStillChange) {
  Ledger t;
  t.Create(false);
  t.ledger->AddCoins(10);
  t.ledger->AddCoins(10);
  EXPECT_EQ(t.engine.Save().ReadInt(keys::Coins, 0), 20);
}

}  // namespace
}  // namespace hollowmere
