// Heavy work off the frame loop: an icon's decoding, encoding and file work runs on one
// thread of its own, in the order it was handed over, while frames go on. A sequence
// waits for a job (`co_await WaitWork{job}`) and resumes in the frame loop once the job
// is seen done there. Jobs are seen done in the order they were handed over, so what
// the sequences do next comes in a fixed order.
//
// When a job is seen done is the worker's pace. By default (headless runs, tests) it is a
// fixed number of frames after the job was handed over, the frame waiting for the thread
// if it is not done by then: the same script gives the same trace on a fast machine and a
// slow one. A player's terminal sets the pace to "as soon as it is done", so that no frame
// waits for the work.
//
// A job's work must not touch the engine: it gets what it needs and leaves its results in
// state it shares with the sequence, read once the job is seen done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/FrameDriver.h"
#include "core/Sequence.h"

namespace hm {

class Engine;
class Worker;

namespace web_internal {
struct WorkerTask;
}

// One piece of work handed to the worker. Dropping it (its sequence ended) before it is
// done lets the worker skip it if it has not started.
class WorkerJob : public ServiceWait {
 public:
  WorkerJob() = default;
  ~WorkerJob();
  WorkerJob(const WorkerJob&) = delete;
  WorkerJob& operator=(const WorkerJob&) = delete;

  // Seen done in the frame loop (or never handed over).
  bool Done() const { return done_; }

 private:
  friend class Worker;
  std::shared_ptr<web_internal::WorkerTask> task_;
  bool done_ = true;
};

// co_await WaitWork{job}: until the job is seen done (at once if it is).
struct WaitWork {
  WorkerJob* job;
  explicit WaitWork(WorkerJob& j) : job(&j) {}
  bool await_ready() const noexcept { return job->Done(); }
  void await_suspend(Sequence::Handle h) const { job->Park(h); }
  void await_resume() const noexcept {}
};
static_assert(std::is_trivially_destructible_v<WaitWork>);

class Worker {
 public:
  static constexpr int kDefaultFrames = 2;

  explicit Worker(Engine& engine);
  // The engine's one worker, made on first use.
  static Worker& Of(Engine& engine);
  // Waits for the job under way; the others are dropped.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // `frames` above 0: a job is seen done in the engine's frame that many frames after the one
  // it was handed over in (that frame waits for it if need be). 0: at the first frame after
  // it is done.
  void SetFramesToWait(int frames) { framesToWait_ = frames < 0 ? 0 : frames; }
  int FramesToWait() const { return framesToWait_; }

  // Hands `work` over as `job`, which must not be under way already.
  void Run(WorkerJob& job, std::function<void()> work);
  // Jobs handed over and not yet seen done.
  std::size_t Pending() const { return seen_.size(); }

  // Sees the jobs done that are due. Called by the engine once per frame.
  void Drive();

 private:
  void Loop();

  Engine& engine_;
  int framesToWait_ = kDefaultFrames;
  std::deque<std::shared_ptr<web_internal::WorkerTask>> seen_;  // frame loop's side, in order

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<std::shared_ptr<web_internal::WorkerTask>> todo_;  // the thread's side
  bool stop_ = false;
  std::thread thread_;  // started with the first job
  FrameDriverHandle driver_;  // last: the driver stops before the rest is gone
};

}  // namespace hm
