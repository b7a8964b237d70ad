/*
 * Checks when a DelayedEventList runs an entry's actions after Fire is called with that entry's
 * index. Fire itself runs nothing: the actions come on a later frame once the delay has passed, or
 * not at all if the index, the component or its object rules it out. The second test calls Fire
 * from another component's creation step, before the list has come to life.
 */
#include <gtest/gtest.h>

#include "core/Engine.h"
#include "kits/controller/DelayedEventList.h"

namespace hm {
namespace {

TEST(DelayedEventList, FiresAfterItsDelayAndNotWhenItCannot) {
  struct Case {
    const char* name;
    int index;
    bool disable;
    bool hide;
    int framesToRun;  // at 10 frames per second
    int expected;
  };
  const Case cases[] = {
      {"delay 0 waits for the next frame", 0, false, false, 0, 0},
      {"delay 0 runs on the next frame", 0, false, false, 1, 1},
      {"delay 0.5 not yet after 0.4 s", 1, false, false, 4, 0},
      {"delay 0.5 after 0.5 s", 1, false, false, 5, 1},
      {"index beyond the list", 2, false, false, 10, 0},
      {"negative index", -1, false, false, 10, 0},
      {"disabled list", 0, true, false, 10, 0},
      {"inactive object", 0, false, true, 10, 0},
  };
  // Each case has its own engine and counter, so a pending action cannot leak into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine;
    engine.SetTargetFrameRate(10);
    SceneObject& o = engine.CreateObject("list");
    DelayedEventList& list = o.Add<DelayedEventList>();
    int runs = 0;
    list.entries.resize(2);
    list.entries[0].actions.Add([&] { ++runs; });
    // At 10 frames per second 0.5 s is five frames, hence the cases that run four and five.
    list.entries[1].delay = 0.5f;
    list.entries[1].actions.Add([&] { ++runs; });
    if (c.disable) list.SetEnabled(false);
    if (c.hide) o.Hide();
    // The list is disabled or hidden before this call, so those cases test a refusal to start, not
    // the cancelling of a running delay.
    list.Fire(c.index);
    EXPECT_EQ(runs, 0) << "firing returns at once";
    engine.RunFrames(c.framesToRun);
    EXPECT_EQ(runs, c.expected);
  }
}

// Fires a list from its creation step, as the menu does with its first-launch actions.
struct FiresOnCreate : Component {
  // Must be set before the creation step runs; the scene's builder does so, as components come to
  // life only once it has returned.
  DelayedEventList* list = nullptr;
  void OnCreate() override { list->Fire(0); }
};

TEST(DelayedEventList, ACallerThatComesToLifeFirstStillReachesTheList) {
  enum class Place { LaterObject, ChildOfCaller, LaterOnCallerObject, LaterHiddenObject };
  for (Place place : {Place::LaterObject, Place::ChildOfCaller, Place::LaterOnCallerObject, Place::LaterHiddenObject}) {
    SCOPED_TRACE(static_cast<int>(place));
    Engine engine;
    int runs = 0;
    engine.SetBuildList({{"scene", [&](Engine& e) {
                            SceneObject& caller = e.CreateObject("caller");
                            FiresOnCreate& fires = caller.Add<FiresOnCreate>();
                            SceneObject* home = &caller;
                            if (place == Place::LaterObject || place == Place::LaterHiddenObject)
                              home = &e.CreateObject("list");
                            if (place == Place::ChildOfCaller) home = &e.CreateObject("list", &caller);
                            // Hidden before the list is added, so the list never becomes active
                            // and its actions must not run.
                            if (place == Place::LaterHiddenObject) home->Hide();
                            DelayedEventList& list = home->Add<DelayedEventList>();
                            list.entries.resize(1);
                            list.entries[0].actions.Add([&] { ++runs; });
                            fires.list = &list;
                            return true;
                          }}});
    engine.LoadScene(0);
    // The first frame performs the load, and with it the call to Fire; the second gives the entry,
    // which has no delay set, its next frame.
    engine.RunFrames(2);
    EXPECT_EQ(runs, place == Place::LaterHiddenObject ? 0 : 1);
  }
}

}  // namespace
}  // namespace hm
