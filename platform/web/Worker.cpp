#include "web/Worker.h"

#include <atomic>
#include <utility>

#include "core/Check.h"
#include "core/Engine.h"

namespace hm {

namespace web_internal {
// Shared by the frame loop and the thread. `work` and `finished` are the thread's once the
// task is handed over (under the worker's mutex); `job` and `due` are the frame loop's.
struct WorkerTask {
  std::function<void()> work;
  bool started = false, finished = false;  // under the worker's mutex
  std::atomic<bool> dropped = false;       // the job let go of it: no need to start it
  WorkerJob* job = nullptr;                // frame loop only
  std::int64_t due = 0;                    // frame loop only: the engine's frame it is seen done in
};
}  // namespace web_internal

WorkerJob::~WorkerJob() {
  if (!task_) return;
  task_->job = nullptr;
  task_->dropped = true;
}

Worker::Worker(Engine& engine) : engine_(engine), driver_(engine.AddFrameDriver([this] { Drive(); })) { driver_.Rest(); }

Worker& Worker::Of(Engine& engine) {
  return engine.Scoped<Worker>([](Engine& e) { return std::make_unique<Worker>(e); });
}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    todo_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  for (const auto& t : seen_)
    if (t->job) t->job->task_ = nullptr;
}

void Worker::Run(WorkerJob& job, std::function<void()> work) {
  HM_CHECK(job.Done(), "a worker job is handed over once at a time");
  auto task = std::make_shared<web_internal::WorkerTask>();
  task->work = std::move(work);
  task->job = &job;
  task->due = engine_.FrameCount() + framesToWait_;
  job.task_ = task;
  job.done_ = false;
  seen_.push_back(task);
  {
    std::lock_guard lock(mutex_);
    todo_.push_back(std::move(task));
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  }
  wake_.notify_one();
  driver_.Wake();
}

void Worker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !todo_.empty(); });
    if (stop_) return;
    std::shared_ptr<web_internal::WorkerTask> task = std::move(todo_.front());
    todo_.pop_front();
    if (!task->dropped) {
      task->started = true;
      std::function<void()> work = std::move(task->work);
      lock.unlock();
      work();  // its captures go with it, outside the lock
      work = nullptr;
      lock.lock();
    }
    task->finished = true;
    finished_.notify_all();
  }
}

void Worker::Drive() {
  const std::int64_t frame = engine_.FrameCount();
  while (!seen_.empty()) {
    std::shared_ptr<web_internal::WorkerTask>& task = seen_.front();
    if (task->job) {
      std::unique_lock lock(mutex_);
      if (framesToWait_ > 0) {
        if (frame < task->due) break;
        finished_.wait(lock, [&] { return task->finished; });
      } else if (!task->finished) {
        break;
      }
    }
    const std::shared_ptr<web_internal::WorkerTask> done = std::move(task);
    seen_.pop_front();
    if (WorkerJob* job = done->job) {
      job->task_ = nullptr;
      job->done_ = true;
      job->Wake();
    }
  }
  if (seen_.empty()) driver_.Rest();
}

}  // namespace hm
