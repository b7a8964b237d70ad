/*
 * Checks the balances of lives and coins against the save store and the labels that show them.
 * Ledger creates the manager on a hidden object, connects the labels and then shows it, so the
 * manager starts with its fields set. A change begins from the stored number, is held within the
 * int range, and is written back and shown as "x" plus the balance.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "MyConsumableManager.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

struct Ledger {
  hm::Engine engine;
  hm::TextLabel* lives = nullptr;
  hm::TextLabel* coins = nullptr;
  MyConsumableManager* ledger = nullptr;

  // Builds a ledger with one label per balance (or none) after `seed` has set up the store.
  void Create(bool withLabels = true) {
    hm::SceneObject& o = engine.CreateObject("ledger");
    o.Hide();  // fields first, as a scene would set them, then the creation step
    ledger = &o.Add<MyConsumableManager>();
    // Without labels both lists stay empty and the two label pointers stay null.
    if (withLabels) {
      lives = &engine.CreateObject("lives").Add<hm::TextLabel>();
      coins = &engine.CreateObject("coins").Add<hm::TextLabel>();
      ledger->life_Counts = {lives};
      ledger->coins_Counts = {coins};
    }
    o.Show();
  }
};

TEST(Ledger, FreshInstallShowsDefaultsAndWritesNothing) {
  Ledger t;
  t.Create();
  EXPECT_EQ(t.lives->text, "x3");
  EXPECT_EQ(t.coins->text, "x0");
  // The defaults of 3 lives and 0 coins are shown but not stored, so the store stays empty until a
  // balance changes.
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
    // Written before Create, so the manager finds it when it starts.
    if (c.storedCoins) t.engine.Save().WriteInt(keys::Coins, *c.storedCoins);
    t.Create();
    // Changes the store behind the running manager. With 20 at the start, 50 now and 5 added the
    // result must be 55; a cached balance would give 25.
    if (c.storedLater) t.engine.Save().WriteInt(keys::Coins, *c.storedLater);
    // A marker text that any refresh of the lives label would overwrite.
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
  // Starting from the default of 3, the first call left 2; these three lead through 1 and 0 to -1,
  // so lives are not held at zero.
  t.ledger->AddLifes(-1);
  t.ledger->AddLifes(-1);
  t.ledger->AddLifes(-1);
  EXPECT_EQ(t.lives->text, "x-1");
  // No coin change was made, so the coin key must still be missing.
  EXPECT_FALSE(t.engine.Save().Has(keys::Coins));
}

TEST(Ledger, WithoutLabelsBalancesStillChange) {
  Ledger t;
  t.Create(false);
  t.ledger->AddCoins(10);
  t.ledger->AddCoins(10);
  // Both additions must reach the store although there is no label to refresh.
  EXPECT_EQ(t.engine.Save().ReadInt(keys::Coins, 0), 20);
}

TEST(SaveKeys, OwnershipKeyIsThePrefixAndTheIndex) {
  EXPECT_EQ(keys::CharacterOwned(0), "CharacterOwned0");
  EXPECT_EQ(keys::CharacterOwned(12), "CharacterOwned12");
}

}  // namespace
}  // namespace hollowmere
