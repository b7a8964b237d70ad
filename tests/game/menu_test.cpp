/*
 * Drives the character shop and the music and frame-rate chooser through their public methods, on
 * a scene put together in code. Constructing a Menu seeds the save store, loads the scene and runs
 * one frame, so a test starts from a menu that has already read its save. The tests then step, buy
 * or select, and judge the outcome by what is shown, saved, played or logged. Fixture and
 * components share one engine, and the save store inside it carries coins, ownership and choices
 * between them.
 */
#include <gtest/gtest.h>

#include <climits>

#include "MyCharactersMAnager.h"
#include "MyMainMenuManager.h"
#include "MyMusicSelect.h"
#include "SaveKeys.h"
#include "core/Engine.h"
#include "media/Animator.h"

namespace hollowmere {
namespace {

// A menu built in code: a shop with `characterCount` characters (price 10 * i),
// three tracks, the frame-rate markers and a ledger. `before` runs on the store first.
struct Menu {
  // The raw pointers below refer to objects created in this engine, so they are good only as long
  // as the Menu itself lives.
  hm::Engine engine;
  MyCharactersMAnager* shop = nullptr;
  MyMusicSelect* music = nullptr;
  hm::AudioSource* sfx = nullptr;
  hm::AudioSource* player = nullptr;
  hm::SceneObject *buy = nullptr, *select = nullptr;
  std::vector<hm::SceneObject*> models, on, off, fps;  // fps: sel30, sel60, not30, not60
  hm::TextLabel* price = nullptr;

  explicit Menu(int characterCount = 3, const std::function<void(hm::SaveStore&)>& before = {}) {
    // Seeding has to come before the load, because the shop takes its starting character from the
    // save. Browsing from character 2 works only since CurrentPlayer is already 2 when the scene
    // comes up.
    if (before) before(engine.Save());
    engine.SetBuildList({{"menu", [&](hm::Engine& e) { Build(e, characterCount); return true; }}});
    engine.LoadScene(0);
    engine.Frame();
  }

  // Wires by hand what a scene file would otherwise supply. Models, prices and owned flags are
  // parallel lists: entry i of each describes character i, so they must grow together.
  void Build(hm::Engine& e, int characterCount) {
    auto& ledgerObj = e.CreateObject("ledger");
    auto& ledger = ledgerObj.Add<MyConsumableManager>();
    sfx = &e.CreateObject("sfx").Add<hm::AudioSource>();
    player = &e.CreateObject("music").Add<hm::AudioSource>();
    buy = &e.CreateObject("buy");
    select = &e.CreateObject("select");
    price = &e.CreateObject("price").Add<hm::TextLabel>();
    shop = &e.CreateObject("shop").Add<MyCharactersMAnager>();
    for (int i = 0; i < characterCount; ++i) {
      auto& m = e.CreateObject("model" + std::to_string(i));
      m.Add<hm::Animator>();
      // Models start hidden, so one that is visible later was shown by the shop.
      m.Hide();
      models.push_back(&m);
      shop->characters.push_back(&m);
      shop->character_price.push_back(10 * i);
      shop->charracterOwned.push_back(0);
    }
    shop->buy_Button = buy;
    shop->Select_Button = select;
    shop->price_Tmp = price;
    shop->sfx = sfx;
    // The clip names are what the audio history reports, as in "once Error", so the purchase test
    // compares against these texts.
    shop->error = {"Error"};
    shop->purchased = {"Purchased"};
    shop->consumableManager = &ledger;
    music = &e.CreateObject("musicSelect").Add<MyMusicSelect>();
    for (int i = 0; i < 3; ++i) {
      on.push_back(&e.CreateObject("on" + std::to_string(i)));
      off.push_back(&e.CreateObject("off" + std::to_string(i)));
      music->musicSelected.push_back(on.back());
      music->musicNotSelected.push_back(off.back());
      music->musics.push_back({"Track" + std::to_string(i)});
    }
    music->mainMusicAS = player;
    for (const char* n : {"sel30", "sel60", "not30", "not60"}) fps.push_back(&e.CreateObject(n));
    music->fpsSelected_30 = fps[0];
    music->fpsSelected_60 = fps[1];
    music->fpsNotSelected_30 = fps[2];
    music->fpsNotSelected_60 = fps[3];
  }

  // Returns the flags in list order, so a whole row of markers can be compared with one expected
  // vector.
  std::vector<bool> Shown(const std::vector<hm::SceneObject*>& list) const {
    std::vector<bool> out;
    for (auto* o : list) out.push_back(o->IsShown());
    return out;
  }
};

// With three characters, next from 2 gives 0 and previous from 0 gives 2. With one character both
// directions come back to 0. The last case is a plain step with no wrap.
TEST(Shop, BrowsingWrapsBothWaysAndShowsOneModel) {
  struct Case {
    int count;
    int start;
    bool next;
    int expected;
  };
  for (Case c : {Case{3, 2, true, 0}, Case{3, 0, false, 2}, Case{1, 0, true, 0}, Case{1, 0, false, 0},
                 Case{3, 0, true, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.count << " characters from " << c.start << (c.next ? " next" : " prev"));
    Menu m(c.count, [&](hm::SaveStore& s) { s.WriteInt(keys::CurrentPlayer, c.start); });
    c.next ? m.shop->NextCharacter() : m.shop->PrevCharacter();
    EXPECT_EQ(m.shop->currentCharacter, c.expected);
    // Looks at every model, so a step that shows the new one but forgets to hide the old one
    // fails.
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(m.models[i]->IsShown(), i == c.expected);
  }
}

TEST(Shop, FreshInstallOwnsOnlyCharacterZero) {
  Menu m;
  EXPECT_TRUE(m.models[0]->IsShown());
  // Build fills the owned list with zeros, so the leading 1 was put there by the shop.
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

// The price of 20 is met exactly, missed by one, and exceeded by five. A refusal must leave the
// coins at 19 and create no ownership key.
TEST(Shop, BuyingNeedsThePriceAndDoesNotSelect) {
  struct Case {
    int coins;
    bool bought;
    int coinsAfter;
  };
  for (Case c : {Case{20, true, 0}, Case{19, false, 19}, Case{25, true, 5}}) {
    SCOPED_TRACE(c.coins);
    Menu m(3, [&](hm::SaveStore& s) { s.WriteInt(keys::Coins, c.coins); });
    m.shop->NextCharacter();
    m.shop->NextCharacter();  // character 2, price 20
    m.shop->BuyCharacter();
    auto& save = m.engine.Save();
    EXPECT_EQ(save.ReadInt(keys::Coins, -1), c.coinsAfter);
    EXPECT_EQ(save.Has("CharacterOwned2"), c.bought);
    EXPECT_EQ(m.sfx->History().back(), c.bought ? "once Purchased" : "once Error");
    EXPECT_EQ(m.select->IsShown(), c.bought);
    // The key was not seeded, so its absence shows that buying did not write a selection.
    EXPECT_FALSE(save.Has(keys::CurrentPlayer));
  }
}

TEST(Shop, SelectSavesThePlayerAndCheers) {
  Menu m;
  m.shop->NextCharacter();
  m.shop->SelectButton();
  EXPECT_EQ(m.engine.Save().ReadInt(keys::CurrentPlayer, -1), 1);
  EXPECT_EQ(m.models[1]->Get<hm::Animator>()->lastState, "Victory");
}

// The values cover one past the end (3), just before the start (-1), and the two limits, where a
// plain index + 1 or index - 1 would overflow.
TEST(Shop, SavedIndexOutsideTheListIsAFaultAndOneStepLandsInside) {
  // Next shows the first character and previous the last, whatever the bad index.
  for (int saved : {3, 7, -1, -2, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(saved);
    for (const bool forward : {true, false}) {
      Menu m(3, [&](hm::SaveStore& s) { s.WriteInt(keys::CurrentPlayer, saved); });
      EXPECT_GE(m.engine.GetLog().ErrorCount(), 1u);
      forward ? m.shop->NextCharacter() : m.shop->PrevCharacter();
      EXPECT_EQ(m.shop->currentCharacter, forward ? 0 : 2);
      EXPECT_TRUE(m.models[forward ? 0 : 2]->IsShown());
    }
    // Selecting before a step saves nothing the level could not read; buying takes nothing.
    Menu m(3, [&](hm::SaveStore& s) {
      s.WriteInt(keys::CurrentPlayer, saved);
      s.WriteInt(keys::Coins, 1000);
    });
    // The load has already logged a fault for the bad index, so the later check compares with this
    // count instead of with zero.
    const std::size_t errors = m.engine.GetLog().ErrorCount();
    m.shop->SelectButton();
    m.shop->BuyCharacter();
    EXPECT_EQ(m.engine.Save().ReadInt(keys::CurrentPlayer, 0), saved);
    EXPECT_EQ(m.engine.Save().ReadInt(keys::Coins, 0), 1000);
    EXPECT_GT(m.engine.GetLog().ErrorCount(), errors);
  }
  // With no characters at all, a step logs the fault and saves nothing.
  Menu empty(0);
  empty.shop->NextCharacter();
  empty.shop->SelectButton();
  EXPECT_FALSE(empty.engine.Save().Has(keys::CurrentPlayer));
}

// Worked through: -1 minus INT32_MIN is 2147483647, which just fits. 0 minus INT32_MIN is
// 2147483648, one too many, so the balance stops at INT32_MAX. Since no balance is below this
// price, the purchase goes through even at INT32_MIN coins.
TEST(Shop, APriceOfTheLowestIntChargesItExactly) {
  // coins - INT32_MIN, held in the 32-bit range only when the true total does not fit.
  const struct {
    std::int32_t coins, after;
  } cases[] = {{-1, INT32_MAX}, {-2147483647, 1}, {INT32_MIN, 0}, {0, INT32_MAX}, {5, INT32_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coins);
    Menu m(3, [&](hm::SaveStore& s) { s.WriteInt(keys::Coins, c.coins); });
    m.shop->character_price[1] = INT32_MIN;
    m.shop->NextCharacter();
    m.shop->BuyCharacter();
    // The fallback 7 matches none of the expected balances, so a missing key cannot pass.
    EXPECT_EQ(m.engine.Save().ReadInt(keys::Coins, 7), c.after);
    EXPECT_EQ(m.engine.Save().ReadInt(keys::CharacterOwned(1), 0), 1);
  }
}

// A rate of 45 is still applied to the engine and saved, but no marker stands for it, and the row
// stays in the pattern that 30 has.
TEST(MusicSelect, FrameRateMarkersFollowOnly30And60) {
  struct Case {
    int fps;
    std::vector<bool> markers;  // sel30, sel60, not30, not60
  };
  for (Case c : {Case{30, {true, false, false, true}}, Case{60, {false, true, true, false}},
                 Case{45, {true, false, false, true}}}) {
    SCOPED_TRACE(c.fps);
    Menu m;
    m.music->SetFPScounter(c.fps);
    EXPECT_EQ(m.engine.TargetFrameRate(), c.fps);
    EXPECT_EQ(m.engine.Save().ReadInt(keys::FPScount, 0), c.fps);
    EXPECT_EQ(m.Shown(m.fps), c.markers);
  }
}

// A pair is the selected and the not-selected marker of one rate. All four shown breaks both
// pairs, giving 2 faults; sel30 alone satisfies the 30 pair and leaves the 60 pair with none,
// giving 1.
TEST(MusicSelect, TheContentCheckWantsOneMarkerOfEachFrameRatePairShown) {
  // A saved rate other than 30 or 60 leaves the scene's markers: they must make sense alone.
  const struct {
    bool sel30, not30, sel60, not60;
    std::size_t faults;
  } cases[] = {{true, false, false, true, 0}, {false, true, true, false, 0}, {true, true, true, true, 2},
               {true, false, false, false, 1}, {false, false, true, false, 1}};
  for (const auto& c : cases) {
    Menu m;
    m.fps[0]->SetShown(c.sel30);
    // The fps list runs sel30, sel60, not30, not60, so the partner of entry 0 is entry 2, not
    // entry 1.
    m.fps[2]->SetShown(c.not30);
    m.fps[1]->SetShown(c.sel60);
    m.fps[3]->SetShown(c.not60);
    std::vector<std::string> faults;
    m.music->CheckAuthoring(faults);
    EXPECT_EQ(faults.size(), c.faults) << c.sel30 << c.not30 << c.sel60 << c.not60;
  }
}

TEST(MusicSelect, ATrackChoiceRestartsTheMusicAndABadOneChangesNothing) {
  Menu m;
  EXPECT_EQ(m.Shown(m.on), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(m.Shown(m.off), (std::vector<bool>{false, true, true}));
  m.music->SelectMusic(2);
  EXPECT_EQ(m.Shown(m.on), (std::vector<bool>{false, false, true}));
  // This is the player's whole history, so loading the menu neither stopped nor started it.
  EXPECT_EQ(m.player->History(), (std::vector<std::string>{"stop", "play Track2"}));
  EXPECT_EQ(m.engine.Save().ReadInt(keys::CurrMusic, -1), 2);
  // musicIndex stays at 0 after track 2 is chosen; the choice is found in the save and in the
  // markers.
  EXPECT_EQ(m.music->musicIndex, 0);
  // 3 is the first index past the end. Save, player and markers must all still reflect track 2.
  m.music->SelectMusic(3);
  EXPECT_EQ(m.engine.Save().ReadInt(keys::CurrMusic, -1), 2);
  EXPECT_EQ(m.player->History().size(), 2u);
  EXPECT_EQ(m.Shown(m.on), (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(m.engine.GetLog().Contains("scene fault on 'musicSelect': musics has no entry 3 (it has 3)"));
}

}  // namespace
}  // namespace hollowmere
