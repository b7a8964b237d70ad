/*
 * Runs seven small game components inside a real hm::Engine. Each test builds its scene in code,
 * wires the component's fields by hand, then calls its methods or hides and shows its object,
 * since that is what triggers the enable step. Results are read back from engine state: which
 * objects are shown, what the audio source played, the transforms, and the log's error count,
 * which is how a reported fault becomes visible without ending the test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "MyBowInventoryManager.h"
#include "MyEnemyHealthRefill.h"
#include "MyHeadShotManager.h"
#include "MyMainPlayerItemsHolder.h"
#include "MyOpenDoor.h"
#include "MySFXmanager.h"
#include "MySetToPosition.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

// Members initialise in declaration order, so engine must stay first: the references below are
// made from it, and it is destroyed after them.
struct Door {
  hm::Engine engine;
  hm::SceneObject& object = engine.CreateObject("door");
  hm::SceneObject& blocker = engine.CreateObject("blocker");
  hm::AnimationPlayer& animation = object.Add<hm::AnimationPlayer>();
  hm::AudioSource& sound = object.Add<hm::AudioSource>();
  MyOpenDoor& door = object.Add<MyOpenDoor>();

  explicit Door(bool open) {
    animation.clips = {{"open"}, {"close"}};
    door.sfx = &sound;
    door.OpenClip = {"Creak"};
    door.CloseClip = {"Slam"};
    door.blockObject = &blocker;
    door.isDoorOpen = open;
    // The blocker is shown exactly while the door is closed. The start state has to obey this too,
    // because the steps check isDoorOpen against the blocker each time.
    blocker.SetShown(!open);
    engine.Frame();  // the first frame finds the animation
  }
};

TEST(Door, OpensAndClosesOnceEachWay) {
  struct Step {
    bool open;  // OpenDoor, else CloseDorr
    const char* sound;  // nullptr: nothing happens
    bool blockerShown;
  };
  struct Case {
    bool startsOpen;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {false, {{true, "once Creak", false}, {true, nullptr, false}, {false, "once Slam", true}, {false, nullptr, true}}},
      {true, {{true, nullptr, false}, {false, "once Slam", true}, {true, "once Creak", false}}},
  };
  for (const Case& c : cases) {
    Door d(c.startsOpen);
    for (const Step& s : c.steps) {
      // The history length is compared as well as its last entry, so a silent repeat is told apart
      // from one that plays the same clip again.
      const std::size_t before = d.sound.History().size();
      s.open ? d.door.OpenDoor() : d.door.CloseDorr();
      if (s.sound) {
        ASSERT_EQ(d.sound.History().size(), before + 1);
        EXPECT_EQ(d.sound.History().back(), s.sound);
        EXPECT_EQ(d.animation.lastPlayed, s.open ? "open" : "close");
      } else {
        EXPECT_EQ(d.sound.History().size(), before);
      }
      EXPECT_EQ(d.blocker.IsShown(), s.blockerShown);
      EXPECT_EQ(d.door.isDoorOpen, !s.blockerShown);
    }
  }
  Door d(false);
  EXPECT_EQ(d.engine.GetLog().ErrorCount(), 0u);
}

TEST(EnemyHealthRefill, EveryActivationRefillsAndHidesTheBar) {
  // Without a bar the refill must still work and log no error, so the field is optional.
  for (bool withBar : {true, false}) {
    hm::Engine engine;
    hm::SceneObject& enemy = engine.CreateObject("enemy");
    hm::SceneObject& bar = engine.CreateObject("bar");
    // Hidden while it is put together, so the bar is already set when Show first enables the
    // refill.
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
    // More than full health, so the enemy dies; the next activation has to revive it as well as
    // refill it.
    ai.TakeDamage(500);
    ASSERT_TRUE(ai.IsDead());
    enemy.Hide();
    enemy.Show();
    EXPECT_FALSE(ai.IsDead()) << "alive again";
    EXPECT_FLOAT_EQ(ai.Health(), 100);
    // In the run without a bar the object exists but is not connected, so it stays shown.
    EXPECT_EQ(bar.IsShown(), !withBar);
    EXPECT_EQ(engine.GetLog().ErrorCount(), 0u);
  }
}

TEST(HeadShot, ShowsOneOfItsEffectsAndAnEmptyListIsAFault) {
  hm::EngineOptions options;
  // A fixed seed makes the 40 draws repeatable. Even with fair random draws, one of three effects
  // would be missed less than once in a million runs.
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
  // No index is valid for an empty list, so the call must log one error and return.
  m.headshootEffects.clear();
  m.ShowHeadshotEffect();
  EXPECT_EQ(engine.GetLog().ErrorCount(), 1u);
}

TEST(BowInventory, ShowsItsSoundOnceForTheOtherStateUntilReset) {
  hm::Engine engine;
  hm::SceneObject& sound = engine.CreateObject("sound");
  sound.Hide();
  auto& bow = engine.CreateObject("bow").Add<MyBowInventoryManager>();
  bow.AudioSourceObject = &sound;
  bow.SetEnableObject(true);  // its object is active: the same state
  EXPECT_FALSE(sound.IsShown());
  bow.SetEnableObject(false);
  EXPECT_TRUE(sound.IsShown());
  EXPECT_TRUE(bow.resetValue);
  // Hidden by hand so that a second showing would be noticed. The same call now does nothing until
  // ResetValue re-arms it.
  sound.Hide();
  bow.SetEnableObject(false);
  EXPECT_FALSE(sound.IsShown()) << "a one-shot";
  bow.ResetValue();
  bow.SetEnableObject(false);
  EXPECT_TRUE(sound.IsShown());
}

TEST(SfxManager, EachEnableAppliesTheSavedVolume) {
  hm::Engine engine;
  hm::SceneObject& o = engine.CreateObject("ambience");
  o.Hide();
  auto& source = o.Add<hm::AudioSource>();
  o.Add<MySFXmanager>().sfx = &source;
  o.Show();
  EXPECT_FLOAT_EQ(source.Volume(), 0.5f);
  engine.Save().WriteFloat(keys::AudioSFX, 0.2f);
  // The volume is applied on enable, so the object is hidden and shown again to pick up the new
  // value.
  o.Hide();
  o.Show();
  EXPECT_FLOAT_EQ(source.Volume(), 0.2f);
  o.Get<MySFXmanager>()->DebugLoff();
  o.Get<MySFXmanager>()->FinishDebugLoff();
  EXPECT_TRUE(engine.GetLog().Contains("drawing"));
  EXPECT_TRUE(engine.GetLog().Contains("Finsih"));
}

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

  hm::SceneObject& cart = engine.CreateObject("cart");
  cart.GetTransform().SetPosition({10, 0, 0});
  cart.GetTransform().SetRotation(hm::Quat::AngleAxis(90, {0, 1, 0}));
  // The world pose must survive the new parent. If the crate kept its local numbers under a cart
  // at x 10 turned by 90 degrees, its x would become 7 or 13 instead of 1.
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

TEST(ItemsHolder, ShowsAndHidesByIndexAndAnIndexOutsideIsAFault) {
  hm::Engine engine;
  auto& holder = engine.CreateObject("player").Add<MyMainPlayerItemsHolder>();
  hm::SceneObject& bow = engine.CreateObject("bow");
  holder.items = {&bow};
  holder.ShowHideItem(false, 0);
  EXPECT_FALSE(bow.IsShown());
  holder.ShowHideItem(true, 0);
  EXPECT_TRUE(bow.IsShown());
  // The list has one item, so 1 is just past the end and the other two lie below it. Each call
  // asks to hide, so a bow still shown proves that none of them reached it.
  for (std::int32_t bad : {1, -1, INT32_MIN}) holder.ShowHideItem(false, bad);
  EXPECT_TRUE(bow.IsShown());
  EXPECT_EQ(engine.GetLog().ErrorCount(), 3u);
}

}  // namespace
}  // namespace hollowmere
