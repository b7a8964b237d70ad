// Time, the frame and its drivers.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/Engine.h"

namespace hm {
namespace {

TEST(Time, TimeScaleScalesGameTimeOnlyAndPhysicsFollowsIt) {
  Engine engine;
  engine.SetTargetFrameRate(50);  // one physics step per frame at scale 1
  int steps = 0;
  engine.AddPhysicsIntegrator([&](double) { ++steps; });
  engine.RunSeconds(1);
  EXPECT_NEAR(engine.GameTime(), 1, 1e-9);
  EXPECT_EQ(steps, 50);
  engine.SetTimeScale(0);
  engine.RunSeconds(1);
  EXPECT_NEAR(engine.GameTime(), 1, 1e-9);
  EXPECT_NEAR(engine.RealTime(), 2, 1e-9);
  EXPECT_EQ(steps, 50);
  engine.SetTimeScale(2);
  engine.RunFrames(5);
  EXPECT_NEAR(engine.FrameTime(), 0.04, 1e-9);
  EXPECT_EQ(steps, 60);
  engine.SetTimeScale(-1);
  EXPECT_EQ(engine.TimeScale(), 2) << "a negative scale is refused";
}

TEST(Time, AFrameCatchesUpABoundedNumberOfPhysicsSteps) {
  Engine engine;
  engine.SetTargetFrameRate(50);  // one physics step per frame at scale 1
  int steps = 0;
  engine.AddPhysicsIntegrator([&](double) { ++steps; });
  for (float scale : {1e6f, 2147483647.0f, 3e38f}) {
    SCOPED_TRACE(scale);
    engine.SetTimeScale(scale);
    steps = 0;
    engine.RunFrames(2);
    EXPECT_EQ(steps, 2 * Engine::kMaxPhysicsStepsPerFrame);
  }
  engine.SetTimeScale(1);
  steps = 0;
  engine.RunFrames(3);
  EXPECT_EQ(steps, 3) << "the game time beyond the bound is dropped, not owed";
}

TEST(Time, RunningForSomeSecondsIsABoundedNumberOfFrames) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    int target;
    double seconds;
    std::int64_t frames;  // 0: refused with an error
  };
  for (Case c : {Case{-5, 1, 30}, Case{0, 1, 30}, Case{1, 1, 1}, Case{45, 2, 90}, Case{1000, 1, 1000},
                 Case{10'000'001, 1, 0}, Case{2147483647, 1, 0}, Case{30, 1e7, 0}, Case{30, kInf, 0}, Case{30, -kInf, 0},
                 Case{30, std::numeric_limits<double>::quiet_NaN(), 0}}) {
    SCOPED_TRACE(::testing::Message() << c.target << " fps, " << c.seconds << " s");
    Engine engine;
    engine.SetTargetFrameRate(c.target);
    engine.RunSeconds(c.seconds);
    EXPECT_EQ(engine.FrameCount(), c.frames);
    EXPECT_EQ(engine.GetLog().Lines().size(), c.frames ? 0u : 1u);
  }
}

TEST(Time, DriversAndIntegratorsMayAddMoreWhileTheyRun) {
  Engine engine;
  engine.SetTargetFrameRate(50);  // one physics step per frame
  struct Count {
    bool added = false;
    int runs = 0;
  } drives, steps;
  std::vector<FrameDriverHandle> handles;
  // Small enough to sit inside the function object, which moves when the list grows.
  handles.push_back(engine.AddFrameDriver([&engine, &drives, &handles] {
    for (int i = 0; !drives.added && i < 8; ++i) handles.push_back(engine.AddFrameDriver([&drives] { ++drives.runs; }));
    drives.added = true;
    ++drives.runs;
  }));
  engine.AddPhysicsIntegrator([&engine, &steps](double) {
    for (int i = 0; !steps.added && i < 8; ++i) engine.AddPhysicsIntegrator([&steps](double) { ++steps.runs; });
    steps.added = true;
    ++steps.runs;
  });
  engine.RunFrames(2);
  EXPECT_EQ(drives.runs, 18) << "one added while the drivers run, runs in that same frame";
  EXPECT_EQ(steps.runs, 18);
}

TEST(Time, ADriverRunsInOrderUntilItsHandleIsDropped) {
  std::string runs;
  FrameDriverHandle outlives;
  {
    Engine engine;
    FrameDriverHandle first = engine.AddFrameDriver([&runs] { runs += 'a'; });
    FrameDriverHandle middle, third;
    // In the second frame the middle one drops its own handle and the next one's.
    middle = engine.AddFrameDriver([&] {
      runs += 'b';
      if (engine.FrameCount() == 2) {
        middle = {};
        third = {};
      }
    });
    third = engine.AddFrameDriver([&runs] { runs += 'c'; });
    FrameDriverHandle fourth = engine.AddFrameDriver([&runs] { runs += 'd'; });
    engine.RunFrames(3);
    EXPECT_EQ(runs, "abcd" "abd" "ad") << "a dropped driver never runs again, not even later in that frame";
    FrameDriverHandle moved = std::move(fourth);
    engine.Frame();
    EXPECT_EQ(runs, "abcdabdad" "ad") << "a moved handle keeps its driver";
    moved = {};
    engine.Frame();
    EXPECT_EQ(runs, "abcdabdadad" "a");
    outlives = engine.AddFrameDriver([&runs] { runs += 'e'; });
  }
  outlives = {};  // the engine is gone: dropping its handle now is harmless
  EXPECT_EQ(runs, "abcdabdadada");
}

TEST(Time, ARestingDriverIsPassedOverUntilWokenAgain) {
  Engine engine;
  std::string runs;
  FrameDriverHandle a, b;
  int work = 0;  // what `a` has to do; it rests when there is none
  a = engine.AddFrameDriver([&] {
    runs += 'a';
    if (work == 0) a.Rest();
    else --work;
  });
  b = engine.AddFrameDriver([&] {
    runs += 'b';
    if (engine.FrameCount() == 3) {  // wakes one that already ran this frame, with work for two frames
      work = 2;
      a.Wake();
    }
  });
  engine.RunFrames(6);
  EXPECT_EQ(runs, "ab" "b" "b" "ab" "ab" "ab") << "woken, it runs from the next frame until it rests again";
  runs.clear();
  engine.RunFrames(2);
  EXPECT_EQ(runs, "bb");

  // Dropped while resting, woken after: it stays gone; a rest or wake on an empty handle is harmless.
  FrameDriverHandle resting = std::move(a);
  resting = {};
  resting.Wake();
  b.Rest();
  runs.clear();
  engine.RunFrames(2);
  EXPECT_EQ(runs, "") << "with every driver resting a frame walks none";
  b.Wake();
  engine.Frame();
  EXPECT_EQ(runs, "b");
}

}  // namespace
}  // namespace hm
