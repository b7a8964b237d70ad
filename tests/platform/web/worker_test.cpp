#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/Engine.h"
#include "web/Worker.h"

namespace hm {
namespace {

using namespace std::chrono_literals;

// Each job notes the frame at which its sequence resumed after it.
class Runner : public Component {
 public:
  std::vector<std::string> notes;

  Sequence Job(std::string tag, std::function<void()> work) {
    WorkerJob job;
    Worker::Of(GetEngine()).Run(job, std::move(work));
    co_await WaitWork{job};
    notes.push_back(tag + "@" + std::to_string(GetEngine().FrameCount()));
  }
};

struct WorkerTest : ::testing::Test {
  Engine engine;
  Runner& runner = engine.CreateObject("runner").Add<Runner>();
  Worker& worker = Worker::Of(engine);
};

// However long each job takes, the sequences resume the same number of frames after they
// handed their work over, in the order they did, and see what the work left.
TEST_F(WorkerTest, ByDefaultJobsAreSeenDoneAFixedNumberOfFramesLater) {
  ASSERT_EQ(worker.FramesToWait(), Worker::kDefaultFrames);
  std::atomic<int> slow = 0, quick = 0;
  runner.StartSequence(runner.Job("slow", [&] {
    std::this_thread::sleep_for(50ms);
    slow = 1;
  }));
  engine.Frame();
  runner.StartSequence(runner.Job("quick", [&] { quick = 1; }));
  EXPECT_EQ(worker.Pending(), 2u);
  for (int i = 0; i < 4; ++i) engine.Frame();
  EXPECT_EQ(runner.notes, (std::vector<std::string>{"slow@2", "quick@3"}));
  EXPECT_EQ(slow, 1);
  EXPECT_EQ(quick, 1);
  EXPECT_EQ(worker.Pending(), 0u);
}

// At a player's pace no frame waits for a job: the frames go on while it runs, and its
// sequence resumes at the first frame after it is done.
TEST_F(WorkerTest, AtThePlayersPaceFramesGoOnWhileAJobRuns) {
  worker.SetFramesToWait(0);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> done = false;
  runner.StartSequence(runner.Job("held", [released, &done] {
    released.wait();
    done = true;
  }));
  for (int i = 0; i < 20; ++i) engine.Frame();
  EXPECT_TRUE(runner.notes.empty());
  EXPECT_EQ(worker.Pending(), 1u);
  release.set_value();
  for (int i = 0; i < 2000 && runner.notes.empty(); ++i) {
    std::this_thread::sleep_for(1ms);
    engine.Frame();
  }
  ASSERT_EQ(runner.notes.size(), 1u);
  EXPECT_TRUE(done);
  EXPECT_EQ(worker.Pending(), 0u);
}

// A sequence ended with its component lets go of its job: a job not yet started is never
// run, the one under way finishes, and nothing resumes.
TEST_F(WorkerTest, AJobLetGoOfIsSkippedOrFinishedWithoutResumingAnything) {
  worker.SetFramesToWait(0);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran = 0;
  std::atomic<bool> started = false;
  runner.StartSequence(runner.Job("running", [released, &ran, &started] {
    started = true;
    released.wait();
    ++ran;
  }));
  runner.StartSequence(runner.Job("waiting", [&ran] { ran += 10; }));
  for (int i = 0; i < 2000 && !started; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(started);
  runner.Object().Destroy();
  engine.Frame();  // destroyed at its end
  engine.Frame();
  EXPECT_EQ(worker.Pending(), 0u) << "nothing is left to see done";
  release.set_value();
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(1ms);
    engine.Frame();
  }
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace hm
