/*
 * Exercises the per-engine slot that a component claims as soon as it is added to an object. A
 * plain static instance lets the newest component take the slot, a singleton keeps the first and
 * sheds duplicates, and a persistent singleton also outlives scene loads. Destruction and scene
 * loads are followed by one engine frame before their result is examined.
 */
#include <gtest/gtest.h>

#include "00_Hollowmere/MyScripts/StaticInstance.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

// Two types made from the same template, so filling one slot can be shown to leave the other
// empty.
struct Newest : StaticInstance<Newest> {};
struct Other : StaticInstance<Other> {};
struct One : Singleton<One> {
  int value = 0;
};
struct Kept : PersistentSingleton<Kept> {
  int value = 0;
};

TEST(StaticInstance, NewestRegistersAndSlotsAreIndependent) {
  hm::Engine engine;
  EXPECT_EQ(Newest::Instance(engine), nullptr);
  auto& first = engine.CreateObject("a").Add<Newest>();
  EXPECT_EQ(Newest::Instance(engine), &first);
  auto& second = engine.CreateObject("b").Add<Newest>();
  EXPECT_EQ(Newest::Instance(engine), &second);
  EXPECT_EQ(Other::Instance(engine), nullptr);
  // Removes the current holder while the first component is still alive. The slot must end up
  // null, not pointing at the survivor.
  second.Object().Destroy();
  engine.Frame();
  EXPECT_EQ(Newest::Instance(engine), nullptr) << "the slot does not fall back to an older component";
}

TEST(StaticInstance, EachEngineHasItsOwnSlots) {
  hm::Engine engine;
  auto& held = engine.CreateObject("a").Add<One>();
  {
    hm::Engine other;  // a second game, as a test makes one after another
    EXPECT_EQ(One::Instance(other), nullptr);
    auto& there = other.CreateObject("b").Add<One>();
    EXPECT_EQ(One::Instance(other), &there) << "no duplicate: the other engine's slot was empty";
    EXPECT_EQ(One::Instance(engine), &held);
  }
  // The other engine and its component are destroyed by now, and that teardown must not have
  // cleared this engine's slot.
  EXPECT_EQ(One::Instance(engine), &held);
  hm::Engine fresh;
  EXPECT_EQ(One::Instance(fresh), nullptr);
}

TEST(Singleton, ADuplicateGoesAtTheEndOfTheFrameAndTheSlotEmptiesWithItsScene) {
  hm::Engine engine;
  auto scene = [](hm::Engine& e) {
    e.CreateObject("one").Add<One>();
    // Added second, so this is the duplicate that has to be gone after the frame.
    e.CreateObject("two").Add<One>();
    return true;
  };
  engine.SetBuildList({{"s", scene}, {"empty", [](hm::Engine&) { return true; }}});
  engine.LoadScene(0);
  engine.Frame();
  ASSERT_NE(One::Instance(engine), nullptr);
  EXPECT_EQ(One::Instance(engine)->Object().name, "one");
  int count = 0;
  engine.ForEachObject([&](hm::SceneObject& o) { count += o.Get<One>() != nullptr; });
  EXPECT_EQ(count, 1);

  engine.LoadScene(1);
  engine.Frame();
  EXPECT_EQ(One::Instance(engine), nullptr);
  engine.CreateObject("late").Add<One>();
  ASSERT_NE(One::Instance(engine), nullptr);
  EXPECT_EQ(One::Instance(engine)->Object().name, "late");
}

TEST(PersistentSingleton, TheFirstSurvivesLoadsAndCopiesAreRemoved) {
  hm::Engine engine;
  engine.SetBuildList({{"menu",
                        [](hm::Engine& e) {
                          e.CreateObject("pacer").Add<Kept>();
                          return true;
                        }},
                       {"level", [](hm::Engine&) { return true; }}});
  engine.LoadScene(0);
  engine.Frame();
  Kept* first = Kept::Instance(engine);
  ASSERT_NE(first, nullptr);
  // A mark on this component: a replacement would start at 0, so reading 7 at the end shows the
  // state was carried through.
  first->value = 7;
  // Scene 1 has no such component and scene 0 builds a new one on each load, so both the missing
  // and the duplicate case are covered.
  for (int scene : {1, 0, 0}) {
    engine.LoadScene(scene);
    engine.Frame();
    EXPECT_EQ(Kept::Instance(engine), first);
    int copies = 0;
    engine.ForEachObject([&](hm::SceneObject& o) { copies += o.Get<Kept>() != nullptr; });
    EXPECT_EQ(copies, 1) << "after loading scene " << scene;
  }
  EXPECT_EQ(first->value, 7);
  EXPECT_EQ(first->Object().GetScene(), &engine.KeptScene());
}

}  // namespace
}  // namespace hollowmere
