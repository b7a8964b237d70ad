// The lifecycle the engine runs: scene loads, creation, enabling, the first frame,
// destruction, and activity through the hierarchy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Engine.h"

namespace hm {
namespace {

// Writes each lifecycle step it receives into a shared journal.
class Recorder : public Component {
 public:
  // The component keeps a reference to the journal, not a copy, so several recorders write into
  // one list and their relative order can be compared.
  Recorder(std::vector<std::string>& journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
  int frames = 0;
  // Optional extra work after the step is noted.
  std::function<void(Recorder&)> onCreate, onEnable, onDestroy;

 protected:
  void OnCreate() override { Note("create", onCreate); }
  void OnEnable() override { Note("enable", onEnable); }
  void OnDisable() override { Note("disable"); }
  void OnFirstFrame() override { Note("first"); }
  // Frames are counted and not journalled, so exact journal comparisons do not depend on how many
  // frames were run.
  void OnFrame() override { ++frames; }
  void OnPhysicsStep() override {}
  void OnDestroy() override { Note("destroy", onDestroy); }

 private:
  // The entry is written before the extra work runs, so whatever that work sets off appears after
  // the step that caused it. Entries read tag, colon, step, as in "a1:create"; tests that count
  // entries rely on tags being distinct.
  void Note(const char* step, const std::function<void(Recorder&)>& then = {}) {
    journal_.push_back(tag_ + ":" + step);
    if (then) then(*this);
  }
  std::vector<std::string>& journal_;
  std::string tag_;
};

using Journal = std::vector<std::string>;

TEST(Lifecycle, SceneLoadCreatesInFileOrderThenStartsOnTheFirstFrame) {
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  engine.SetBuildList({{"one", [&](Engine& e) {
                          SceneObject& a = e.CreateObject("a");
                          a.Add<Recorder>(j, "a1");
                          a.Add<Recorder>(j, "a2");
                          SceneObject& b = e.CreateObject("b", &a);
                          b.Add<Recorder>(j, "b1");
                          SceneObject& hidden = e.CreateObject("hidden");
                          hidden.Hide();
                          hidden.Add<Recorder>(j, "h1");
                          j.push_back("built");  // nothing may run before the scene is complete
                          return true;
                        }}});
  engine.LoadScene(0);
  EXPECT_TRUE(j.empty()) << "a load happens at the start of the next frame";
  engine.Frame();
  // Create and enable run as a pair for each component, in the order the objects and components
  // were made, and the first-frame steps begin only after all the pairs are done. h1 is absent
  // because its object is hidden.
  EXPECT_EQ(j, (Journal{"built", "a1:create", "a1:enable", "a2:create", "a2:enable", "b1:create", "b1:enable",
                        "a1:first", "a2:first", "b1:first"}));
  EXPECT_EQ(engine.ActiveSceneIndex(), 0);

  j.clear();
  SceneObject* hidden = nullptr;
  // ForEachObject visits hidden objects too, so it can reach one whose components have not been
  // created yet.
  engine.ForEachObject([&](SceneObject& o) {
    if (o.name == "hidden") hidden = &o;
  });
  ASSERT_NE(hidden, nullptr);
  hidden->Show();
  EXPECT_EQ(j, (Journal{"h1:create", "h1:enable"})) << "showing runs the steps at once";
  engine.Frame();
  EXPECT_EQ(j, (Journal{"h1:create", "h1:enable", "h1:first"}));
}

TEST(Lifecycle, HidingAParentDisablesTheSubtreeAndStopsItsFrames) {
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  SceneObject& parent = engine.CreateObject("parent");
  SceneObject& child = engine.CreateObject("child", &parent);
  Recorder& r = child.Add<Recorder>(j, "c");
  engine.Frame();
  EXPECT_EQ(r.frames, 1);
  // IsShown reports the object's own flag, while IsActive also needs every ancestor to be shown.
  // The child therefore stays shown but is no longer active.
  parent.Hide();
  EXPECT_FALSE(child.IsActive());
  EXPECT_TRUE(child.IsShown());
  EXPECT_EQ(j.back(), "c:disable");
  engine.RunFrames(3);
  EXPECT_EQ(r.frames, 1);
  // Two conditions gate a component: its own enabled flag and the activity of its object. With the
  // flag off, showing the parent is not enough; setting it again on an active object enables the
  // component at once.
  r.SetEnabled(false);
  parent.Show();
  EXPECT_EQ(j.back(), "c:disable") << "a disabled component is not enabled by showing its object";
  r.SetEnabled(true);
  EXPECT_EQ(j.back(), "c:enable");
  engine.Frame();
  // One frame before the hide, none during the three hidden ones, and one after.
  EXPECT_EQ(r.frames, 2);
}

TEST(Lifecycle, DestroyHappensAtTheEndOfTheFrameAndEmptiesReferences) {
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  SceneObject& o = engine.CreateObject("o");
  SceneObject& child = engine.CreateObject("child", &o);
  // The recorder sits on the child while only the parent gets destroyed, so an emptied rec shows
  // that the whole subtree went.
  Ref<Recorder> rec = &child.Add<Recorder>(j, "c");
  Ref<SceneObject> ref = &o;
  engine.Frame();
  o.Destroy();
  EXPECT_TRUE(ref) << "still there until the frame ends";
  EXPECT_TRUE(rec);
  engine.Frame();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(rec);
  EXPECT_EQ(rec.get(), nullptr);
  EXPECT_EQ(j.back(), "c:destroy");
  EXPECT_EQ(engine.FindFirst<Recorder>(), nullptr);
}

TEST(Lifecycle, LoadingASceneDestroysAllButKeptObjects) {
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  auto build = [&](Engine& e) {
    e.CreateObject("plain").Add<Recorder>(j, "plain");
    return true;
  };
  engine.SetBuildList({{"a", build}, {"b", build}});
  // Made outside any scene load and then marked as kept, so neither of the two successful loads
  // below may destroy it.
  SceneObject& kept = engine.CreateObject("kept");
  kept.Add<Recorder>(j, "kept");
  kept.KeepAcrossLoads();
  Ref<SceneObject> keptRef = &kept;
  engine.LoadScene(0);
  engine.Frame();
  Ref<Recorder> first = engine.FindFirst<Recorder>();
  engine.LoadScene(1);
  engine.Frame();
  engine.LoadScene(7);  // not in the build list: logged, scene stays
  engine.Frame();
  EXPECT_TRUE(keptRef);
  EXPECT_EQ(engine.ActiveSceneIndex(), 1);
  EXPECT_TRUE(engine.GetLog().Contains("no scene with build index 7 in the build list"));
  int plain = 0;
  engine.ForEachObject([&](SceneObject& o) { plain += o.name == "plain"; });
  // The one left belongs to scene 1. Scene 0's was destroyed when scene 1 loaded, which is the
  // single destroy entry counted below, and the refused index 7 removed nothing.
  EXPECT_EQ(plain, 1);
  EXPECT_EQ(std::count(j.begin(), j.end(), "plain:destroy"), 1);
  EXPECT_EQ(std::count(j.begin(), j.end(), "kept:destroy"), 0);
}

// However objects go, and whatever their steps do meanwhile, every component that
// was created gets exactly one destroy step by the time the engine is gone.
TEST(Lifecycle, EveryCreatedComponentIsDestroyedExactlyOnce) {
  // A case builds and drives its own scene. The loop below then ends the engine and checks the
  // journal, so a case may leave objects alive for the engine's teardown to destroy.
  struct Case {
    const char* name;
    std::function<void(Engine&, Journal&)> play;
  };
  auto withParent = [](bool childFirst) {
    // childFirst is captured by value because the returned function runs long after this call has
    // ended.
    return [childFirst](Engine& e, Journal& j) {
      SceneObject& p = e.CreateObject("p");
      SceneObject& c = e.CreateObject("c", &p);
      c.Add<Recorder>(j, "c");
      e.Frame();
      (childFirst ? c : p).Destroy();
      (childFirst ? p : c).Destroy();
      e.Frame();
    };
  };
  const Case cases[] = {
      {"an object and its parent destroyed in one frame, child first", withParent(true)},
      {"an object and its parent destroyed in one frame, parent first", withParent(false)},
      {"a destroy step moves its own object out of the dying parent",
       [](Engine& e, Journal& j) {
         SceneObject& p = e.CreateObject("p");
         SceneObject& a = e.CreateObject("a", &p);
         // The object tries to leave its parent while both are being destroyed. The result of
         // SetParent is dropped on purpose: what counts is that the object still goes, and with
         // one destroy step only.
         a.Add<Recorder>(j, "a").onDestroy = [](Recorder& r) { static_cast<void>(r.GetTransform().SetParent(nullptr)); };
         e.CreateObject("b", &p).Add<Recorder>(j, "b");
         Ref<SceneObject> moved = &a;
         e.Frame();
         p.Destroy();
         e.Frame();
         EXPECT_FALSE(moved) << "it went with its parent";
       }},
      {"a destroy step of the scene being unloaded makes an object",
       [](Engine& e, Journal& j) {
         e.SetBuildList({{"a",
                          [&j](Engine& en) {
                            // The new object appears while the old scene is being taken down. If
                            // it gets a create step, it must also get its destroy step, at the
                            // latest when the engine ends.
                            en.CreateObject("old").Add<Recorder>(j, "old").onDestroy = [&j](Recorder& r) {
                              r.GetEngine().CreateObject("late").Add<Recorder>(j, "late");
                            };
                            return true;
                          }},
                         {"b", [](Engine&) { return true; }}});
         e.LoadScene(0);
         e.Frame();
         e.LoadScene(1);
         e.Frame();
       }},
      {"a destroy step at the engine's end keeps an object already torn down",
       [](Engine& e, Journal& j) {
         SceneObject& w = e.CreateObject("w");
         w.Add<Recorder>(j, "w");
         // Nothing destroys x earlier, so this runs inside the engine's destructor. Marking w as
         // kept at that point must not earn it a second destroy step, and the captured reference
         // must still point to a live object.
         e.CreateObject("x").Add<Recorder>(j, "x").onDestroy = [&w](Recorder&) { w.KeepAcrossLoads(); };
         e.CreateObject("y").Add<Recorder>(j, "y");
         e.Frame();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal j;  // outlives the engine
    {
      // The inner scope ends the engine before the journal is read, so the destroy steps of the
      // teardown are counted too.
      Engine engine;
      c.play(engine, j);
    }
    ASSERT_FALSE(j.empty());
    for (const std::string& line : j) {
      if (!line.ends_with(":create")) continue;
      // ":create" is 7 characters long, so "late:create" with its 11 leaves the tag "late". Only
      // tags with a create entry are checked: a component that never came to life owes no destroy
      // step.
      const std::string tag = line.substr(0, line.size() - 7);
      EXPECT_EQ(std::count(j.begin(), j.end(), tag + ":destroy"), 1) << tag << " in " << ::testing::PrintToString(j);
    }
  }
}

TEST(Lifecycle, AFaultySceneLeavesTheLoadedOneAsItWas) {
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  engine.SetBuildList({{"menu",
                        [&](Engine& e) {
                          e.CreateObject("menu").Add<Recorder>(j, "menu");
                          return true;
                        }},
                       {"broken",
                        [&](Engine& e) {
                          // This object is built before the scene reports failure. It must be
                          // dropped without a create or destroy step, which is why the journal is
                          // expected to stay empty.
                          e.CreateObject("half").Add<Recorder>(j, "half");
                          return false;
                        }},
                       {"throwing", [](Engine&) -> bool { throw std::runtime_error("bad file"); }}});
  std::vector<std::string> told;
  // The callback is called for failures as well as successes, and the flag tells them apart.
  engine.onSceneLoaded = [&](const Scene& s, bool loaded) {
    told.push_back(s.Name() + (loaded ? " loaded" : " failed"));
  };
  engine.LoadScene(0);
  engine.Frame();
  Ref<Recorder> menu = engine.FindFirst<Recorder>();
  ASSERT_TRUE(menu);
  // Scene 1 fails by returning false and scene 2 by throwing. Both must end the same way, so the
  // exception may not escape from Frame.
  for (int bad : {1, 2}) {
    SCOPED_TRACE(bad);
    // Cleared so that a destroy step of the running menu, or any step of the failed scene, would
    // stand out.
    j.clear();
    engine.LoadScene(bad);
    engine.Frame();
    EXPECT_EQ(engine.ActiveSceneIndex(), 0);
    EXPECT_EQ(engine.FindFirst<Recorder>(), menu.get());
    EXPECT_TRUE(j.empty()) << "no step of either scene ran: " << ::testing::PrintToString(j);
    EXPECT_TRUE(engine.GetLog().Contains("scene " + std::to_string(bad) + " '" + engine.BuildList()[bad].name +
                                         "' could not be loaded"));
  }
  EXPECT_EQ(told, (std::vector<std::string>{"menu loaded", "broken failed", "throwing failed"}));
  const int frames = menu->frames;
  engine.Frame();
  // The menu has to get exactly one more frame, which shows that it is still running and not
  // merely still present.
  EXPECT_EQ(menu->frames, frames + 1) << "the menu plays on";
}

TEST(Lifecycle, KeepingAChildKeepsItAloneAtItsWorldPose) {
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  auto menu = [&](Engine& e) {
    SceneObject& managers = e.CreateObject("managers");
    // With the parent at x 1 and the pacer at local y 2, the pacer stands at (1, 2, 0) in the
    // world. It must still be there once it has no parent.
    managers.GetTransform().SetPosition({1, 0, 0});
    e.CreateObject("menu", &managers).Add<Recorder>(j, "menu");
    SceneObject& pacer = e.CreateObject("pacer", &managers);
    pacer.GetTransform().SetLocalPosition({0, 2, 0});
    // Keeping happens in the create step, while the scene is still coming to life. The test on the
    // kept scene's roots matters on the second load of the menu: a new pacer is built then, and it
    // must stay an ordinary object because one is already kept.
    pacer.Add<Recorder>(j, "pacer").onCreate = [](Recorder& r) {
      if (r.GetEngine().KeptScene().Roots().empty()) r.Object().KeepAcrossLoads();
    };
    return true;
  };
  engine.SetBuildList({{"menu", menu}, {"level", [](Engine&) { return true; }}});
  engine.LoadScene(0);
  engine.Frame();
  Ref<Recorder> pacer;
  engine.ForEachObject([&](SceneObject& o) {
    if (o.name == "pacer") pacer = o.Get<Recorder>();
  });
  engine.LoadScene(1);
  engine.Frame();
  ASSERT_TRUE(pacer);
  EXPECT_EQ(pacer->Object().Parent(), nullptr);
  // A kept object moves to the engine's kept scene as a root, so unloading the scene that made it
  // cannot reach it.
  EXPECT_EQ(pacer->Object().GetScene(), &engine.KeptScene());
  const Vec3 p = pacer->GetTransform().Position();
  EXPECT_NEAR(p.x, 1, 1e-6);
  EXPECT_NEAR(p.y, 2, 1e-6);
  EXPECT_EQ(std::count(j.begin(), j.end(), "menu:destroy"), 1) << "the parent's other child stays with its scene";

  engine.LoadScene(0);
  engine.Frame();
  // After the menu is loaded a second time there must be one of each. A second "managers" would
  // mean that keeping the pacer had also kept its old parent.
  int menus = 0, managers = 0;
  engine.ForEachObject([&](SceneObject& o) {
    menus += o.name == "menu";
    managers += o.name == "managers";
  });
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(managers, 1);
}

TEST(Lifecycle, AnObjectMovedWhileItsSceneComesToLifeStillComesToLife) {
  for (bool toRoot : {false, true}) {
    SCOPED_TRACE(toRoot ? "moved to the root" : "moved under an object already alive");
    Journal j;  // outlives the engine, whose teardown still writes to it
    Engine engine;
    // The scene is built later, inside Frame, so the pointer lives out here and is filled in by
    // reference.
    SceneObject* moved = nullptr;
    engine.SetBuildList({{"s", [&](Engine& e) {
                            SceneObject& early = e.CreateObject("early");
                            SceneObject& mover = e.CreateObject("mover", &early);
                            SceneObject& late = e.CreateObject("late");
                            moved = &e.CreateObject("moved", &late);
                            moved->Add<Recorder>(j, "moved");
                            // The objects come to life in the order early, mover, late, moved.
                            // This step runs when early is done and moved is still waiting, and it
                            // takes moved out of the part not yet reached. A walk that only looked
                            // ahead would pass it by, and one that started again could bring other
                            // objects to life twice.
                            mover.Add<Recorder>(j, "mover").onCreate = [&, toRoot](Recorder&) {
                              EXPECT_TRUE(moved->GetTransform().SetParent(toRoot ? nullptr : &early.GetTransform()));
                            };
                            return true;
                          }}});
    engine.LoadScene(0);
    engine.Frame();
    EXPECT_TRUE(moved->IsActive());
    for (const char* step : {"moved:create", "moved:enable", "moved:first"})
      EXPECT_EQ(std::count(j.begin(), j.end(), step), 1) << step << " in " << ::testing::PrintToString(j);
  }
}

TEST(Lifecycle, ShowingAParentReachesEveryChildWhenOneMovesAway) {
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  SceneObject& panel = engine.CreateObject("panel");
  // Hidden before it gets children, so both recorders wait and come to life within the single Show
  // below.
  panel.Hide();
  SceneObject& a = engine.CreateObject("a", &panel);
  // Moving a away changes the panel's child list in the middle of the walk. b would slide from
  // slot 1 to slot 0, and a loop that went on to slot 1 would miss it.
  a.Add<Recorder>(j, "a").onEnable = [](Recorder& r) { EXPECT_TRUE(r.GetTransform().SetParent(nullptr)); };
  engine.CreateObject("b", &panel).Add<Recorder>(j, "b");
  panel.Show();
  EXPECT_EQ(a.Parent(), nullptr);
  EXPECT_EQ(j, (Journal{"a:create", "a:enable", "b:create", "b:enable"}));
}

TEST(Lifecycle, AParentChainFarDeeperThanTheCallStackLivesAndGoes) {
  // Deep enough that a function calling itself once per level would be likely to exhaust the
  // stack. Creating, showing, moving, measuring and destroying must therefore work without
  // recursion.
  constexpr int kDepth = 100000;
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  std::vector<SceneObject*> chain;
  engine.SetBuildList({{"deep", [&](Engine& e) {
                          for (int i = 0; i < kDepth; ++i) {
                            chain.push_back(&e.CreateObject("o", i ? chain.back() : nullptr));
                            // Each object is one unit from its parent, so object i stands at x = i
                            // + 1 and the last one at 100000. Sums of whole numbers this small are
                            // exact in floating point, so plain equality works.
                            chain.back()->GetTransform().SetLocalPosition({1, 0, 0});
                          }
                          // Only the two ends record, which keeps the journal short while the walk
                          // still has to pass through every level between them.
                          chain.front()->Add<Recorder>(j, "top");
                          chain.back()->Add<Recorder>(j, "bottom");
                          return true;
                        }}});
  engine.LoadScene(0);
  engine.Frame();
  EXPECT_EQ(j, (Journal{"top:create", "top:enable", "bottom:create", "bottom:enable", "top:first", "bottom:first"}));
  EXPECT_EQ(chain.back()->GetTransform().Position().x, kDepth);

  j.clear();
  // Hiding and showing again brings a disable and an enable but no second create, as that step
  // runs once in a component's life.
  chain.front()->Hide();
  chain.front()->Show();
  EXPECT_EQ(j, (Journal{"top:disable", "bottom:disable", "top:enable", "bottom:enable"}));

  // Moved up to the middle, keeping its place in the world.
  ASSERT_TRUE(chain.back()->GetTransform().SetParent(&chain[kDepth / 2]->GetTransform()));
  EXPECT_EQ(chain.back()->GetTransform().Position().x, kDepth);
  // The new parent, object 50000, stands at x = 50001, so the bottom keeps its world x of 100000
  // with a local x of 49999.
  EXPECT_EQ(chain.back()->GetTransform().LocalPosition().x, kDepth - kDepth / 2 - 1);

  Ref<SceneObject> bottom = chain.back();
  j.clear();
  // The bottom now hangs from object 50000, which is itself below object 1, so it goes with this
  // subtree. Object 0 survives without children, and its recorder notes nothing. The bottom is
  // disabled before it is destroyed.
  chain[1]->Destroy();
  engine.Frame();
  EXPECT_FALSE(bottom);
  EXPECT_EQ(j, (Journal{"bottom:disable", "bottom:destroy"}));
  EXPECT_TRUE(chain.front()->Children().empty());
}

// The activity an object reports always matches its flags, however it was reached:
// queried while parts of the scene still wait to come to life, then after moves.
TEST(Lifecycle, ActivityFollowsEveryChangeOfTheHierarchy) {
  Journal j;  // outlives the engine, whose teardown still writes to it
  Engine engine;
  std::vector<SceneObject*> o;
  std::vector<bool> seenWhileWaiting;
  engine.SetBuildList({{"s", [&](Engine& e) {
                          o.push_back(&e.CreateObject("0"));
                          o.push_back(&e.CreateObject("1"));
                          o.push_back(&e.CreateObject("2", o[1]));
                          o.push_back(&e.CreateObject("3", o[2]));
                          // Asks about objects that come to life after it, then asks again
                          // once they have.
                          o[0]->Add<Recorder>(j, "asker").onCreate = [&](Recorder&) {
                            for (SceneObject* x : o) seenWhileWaiting.push_back(x->IsActive());
                          };
                          return true;
                        }}});
  engine.LoadScene(0);
  engine.Frame();
  EXPECT_EQ(seenWhileWaiting, (std::vector<bool>{true, false, false, false}));
  // Works the answer out afresh from the flags: an object is active when it and all its ancestors
  // are shown. This holds only after loading, since a waiting object is inactive whatever its
  // flags say.
  auto expected = [](const SceneObject& x) {
    for (const SceneObject* a = &x; a; a = a->Parent())
      if (!a->IsShown()) return false;
    return true;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // Each step builds on the one before, so their order matters. Moving 3 under 0 frees it from the
  // hidden 1; moving 0 under 2 then makes the chain 1, 2, 0, 3 and turns all of it off until 1 is
  // shown. Later, showing 3 changes nothing while 2 above it is hidden, and the last step turns
  // all four on.
  const std::vector<Step> steps = {
      {"all alive", [] {}},
      {"hide 1", [&] { o[1]->Hide(); }},
      {"move 3 under 0", [&] { EXPECT_TRUE(o[3]->GetTransform().SetParent(&o[0]->GetTransform())); }},
      {"move 0 under 2", [&] { EXPECT_TRUE(o[0]->GetTransform().SetParent(&o[2]->GetTransform())); }},
      {"show 1", [&] { o[1]->Show(); }},
      {"hide 3", [&] { o[3]->Hide(); }},
      {"move 2 to the root", [&] { EXPECT_TRUE(o[2]->GetTransform().SetParent(nullptr)); }},
      {"hide 2", [&] { o[2]->Hide(); }},
      {"show 3", [&] { o[3]->Show(); }},
      {"move 2 under 1", [&] { EXPECT_TRUE(o[2]->GetTransform().SetParent(&o[1]->GetTransform())); }},
      {"show 2", [&] { o[2]->Show(); }},
  };
  for (const Step& step : steps) {
    step.act();
    // All four objects are checked after each step, because one change can alter the activity of
    // objects it never named.
    for (SceneObject* x : o) EXPECT_EQ(x->IsActive(), expected(*x)) << step.what << ": object " << x->name;
  }
}

}  // namespace
}  // namespace hm
