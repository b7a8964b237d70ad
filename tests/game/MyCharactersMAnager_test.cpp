/*
 * Loads a shop scene and works it through browsing, buying and selecting characters. Loading takes
 * the starting character from the save store, the step calls change which model and which of the
 * buy and select buttons show, and BuyCharacter and SelectButton write coins, ownership and the
 * chosen player back. Tests that need saved values pass them in through the Shop constructor,
 * because they must be stored before the scene loads. A large part covers saved indexes and
 * balances at the edges of the integer range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "GameScenes.h"
#include "MyCharactersMAnager.h"
#include "SaveKeys.h"
#include "core/Engine.h"
#include "media/Animator.h"

namespace hollowmere {
namespace {

// The shop of scenes/shop.json: `characterCount` characters (price 10 * i, none
// owned as authored), a ledger, a sound source, the buy and select buttons and the
// price label. `before` runs on the store first.
struct Shop {
  hm::Engine engine;
  MyCharactersMAnager* shop = nullptr;
  hm::AudioSource* sfx = nullptr;
  hm::SceneObject *buy = nullptr, *select = nullptr;
  std::vector<hm::SceneObject*> models;
  hm::TextLabel* price = nullptr;

  explicit Shop(int characterCount = 3, const std::function<void(hm::SaveStore&)>& before = {}) {
    if (before) before(engine.Save());
    // Only 3 and 1 have a scene of their own; any other count loads the empty shop, so pass 0 for
    // it, as the loop below looks up one model per character.
    test::LoadGameScene(engine, characterCount == 3   ? "shop.json"
                                : characterCount == 1 ? "shop_of_one.json"
                                                      : "empty_shop.json");
    shop = &test::On<MyCharactersMAnager>(engine, "shop");
    sfx = &test::On<hm::AudioSource>(engine, "sfx");
    buy = &test::ObjectWithId(engine, "buy");
    select = &test::ObjectWithId(engine, "select");
    price = &test::On<hm::TextLabel>(engine, "price");
    for (int i = 0; i < characterCount; ++i) models.push_back(&test::ObjectWithId(engine, "model" + std::to_string(i)));
  }
};

TEST(Shop, BrowsingWrapsBothWaysAndShowsOneModel) {
  struct Case {
    int count;
    int start;
    bool next;
    int expected;
  };
  // From 2 of 3, next wraps to 0, and from 0, previous wraps to 2; a shop of one stays on 0 both
  // ways.
  for (Case c : {Case{3, 2, true, 0}, Case{3, 0, false, 2}, Case{1, 0, true, 0}, Case{1, 0, false, 0},
                 Case{3, 0, true, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.count << " characters from " << c.start << (c.next ? " next" : " prev"));
    Shop m(c.count, [&](hm::SaveStore& s) { s.WriteInt(keys::CurrentPlayer, c.start); });
    c.next ? m.shop->NextCharacter() : m.shop->PrevCharacter();
    EXPECT_EQ(m.shop->currentCharacter, c.expected);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(m.models[i]->IsShown(), i == c.expected);
  }
}

TEST(Shop, FreshInstallOwnsOnlyCharacterZero) {
  Shop m;
  EXPECT_TRUE(m.models[0]->IsShown());
  EXPECT_EQ(m.shop->charracterOwned, (std::vector<std::int32_t>{1, 0, 0})) << "character 1 is not free";
  m.shop->NextCharacter();
  EXPECT_TRUE(m.buy->IsShown());
  EXPECT_FALSE(m.select->IsShown());
  EXPECT_EQ(m.price->text, "10");
  m.shop->PrevCharacter();
  EXPECT_FALSE(m.buy->IsShown());
  EXPECT_TRUE(m.select->IsShown());
  EXPECT_EQ(m.price->text, "10") << "an owned character leaves the price label alone";
}

TEST(Shop, BuyingNeedsThePriceAndDoesNotSelect) {
  struct Case {
    int coins;
    bool bought;
    int coinsAfter;
  };
  // Character 2 costs 20: exactly 20 coins leave 0, 19 are refused and kept, and 25 leave 5.
  for (Case c : {Case{20, true, 0}, Case{19, false, 19}, Case{25, true, 5}}) {
    SCOPED_TRACE(c.coins);
    Shop m(3, [&](hm::SaveStore& s) { s.WriteInt(keys::Coins, c.coins); });
    m.shop->NextCharacter();
    m.shop->NextCharacter();  // character 2, price 20
    m.shop->BuyCharacter();
    auto& save = m.engine.Save();
    EXPECT_EQ(save.ReadInt(keys::Coins, -1), c.coinsAfter);
    EXPECT_EQ(save.Has("CharacterOwned2"), c.bought);
    EXPECT_EQ(m.sfx->History().back(), c.bought ? "once Purchased" : "once Error");
    EXPECT_EQ(m.select->IsShown(), c.bought);
    // A purchase must not change who plays; SelectButton is the call that stores the player.
    EXPECT_FALSE(save.Has(keys::CurrentPlayer));
  }
}

TEST(Shop, SelectSavesThePlayerAndCheers) {
  Shop m;
  m.shop->NextCharacter();
  m.shop->SelectButton();
  EXPECT_EQ(m.engine.Save().ReadInt(keys::CurrentPlayer, -1), 1);
  EXPECT_EQ(m.models[1]->Get<hm::Animator>()->lastState, "Victory");
}

TEST(Shop, SavedIndexOutsideTheListIsAFaultAndOneStepLandsInside) {
  // Next shows the first character and previous the last, whatever the bad index.
  for (int saved : {3, 7, -1, -2, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(saved);
    for (const bool forward : {true, false}) {
      Shop m(3, [&](hm::SaveStore& s) { s.WriteInt(keys::CurrentPlayer, saved); });
      EXPECT_GE(m.engine.GetLog().ErrorCount(), 1u);
      forward ? m.shop->NextCharacter() : m.shop->PrevCharacter();
      EXPECT_EQ(m.shop->currentCharacter, forward ? 0 : 2);
      EXPECT_TRUE(m.models[forward ? 0 : 2]->IsShown());
    }
    // Selecting before a step saves nothing the level could not read; buying takes nothing.
    Shop m(3, [&](hm::SaveStore& s) {
      s.WriteInt(keys::CurrentPlayer, saved);
      s.WriteInt(keys::Coins, 1000);
    });
    // Loading has already logged errors for the bad index, so the count is taken here to show that
    // the two calls add their own.
    const std::size_t errors = m.engine.GetLog().ErrorCount();
    m.shop->SelectButton();
    m.shop->BuyCharacter();
    EXPECT_EQ(m.engine.Save().ReadInt(keys::CurrentPlayer, 0), saved);
    EXPECT_EQ(m.engine.Save().ReadInt(keys::Coins, 0), 1000);
    EXPECT_GT(m.engine.GetLog().ErrorCount(), errors);
  }
  // With no characters at all, a step logs the fault and saves nothing.
  Shop empty(0);
  empty.shop->NextCharacter();
  empty.shop->SelectButton();
  EXPECT_FALSE(empty.engine.Save().Has(keys::CurrentPlayer));
}

TEST(Shop, APriceOfTheLowestIntChargesItExactly) {
  // coins - INT32_MIN, held in the 32-bit range only when the true total does not fit.
  const struct {
    // Subtracting INT32_MIN adds 2147483648: -1 coins become 2147483647, which just fits, while 0
    // would become 2147483648 and is held at INT32_MAX.
    std::int32_t coins, after;
  } cases[] = {{-1, INT32_MAX}, {-2147483647, 1}, {INT32_MIN, 0}, {0, INT32_MAX}, {5, INT32_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coins);
    Shop m(3, [&](hm::SaveStore& s) { s.WriteInt(keys::Coins, c.coins); });
    m.shop->character_price[1] = INT32_MIN;
    m.shop->NextCharacter();
    m.shop->BuyCharacter();
    // The fallback 7 matches no expected balance, so a missing key cannot pass for a right one.
    EXPECT_EQ(m.engine.Save().ReadInt(keys::Coins, 7), c.after);
    EXPECT_EQ(m.engine.Save().ReadInt(keys::CharacterOwned(1), 0), 1);
  }
}

}  // namespace
}  // namespace hollowmere
