// The remote configuration kit as the game sees it: anonymous sign-in, a connectivity
// test and fetches of the game's switches, in two client interfaces: the current one
// (steps a sequence awaits) and the older one (a request that returns at once). Each
// interface announces its own completions, on the main thread, on a later frame than
// the call. One per engine, installed by whoever assembles it (OnlineRemoteConfig is
// the embedded one); a real binding slots in behind the same interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/Sequence.h"
#include "core/Status.h"
#include "json/JsonRecords.h"

namespace hm {

// Where the values of a completed fetch come from.
enum class ConfigOrigin : std::int32_t { Default = 0, Cached = 1, Remote = 2 };
enum class ConfigRequestStatus { Success, Failed };

struct ConfigResponse {
  ConfigOrigin origin = ConfigOrigin::Default;
  ConfigRequestStatus status = ConfigRequestStatus::Failed;
  Status outcome;  // ok, or why the server gave no answer
};

namespace detail {
struct TaskState : ServiceWait {
  bool done = false;
  Status outcome;
};
}  // namespace detail

// The kit's end of a ServiceTask: completes it once. Completing a task whose owner
// has gone (its sequence ended) does nothing.
class TaskCompletion {
 public:
  void Complete(Status outcome);

 private:
  friend class ServiceTask;
  std::shared_ptr<detail::TaskState> state_;
};

// An asynchronous step (initialise, sign in, the connectivity test, fetch) that a
// sequence awaits with WaitTask. Owned by the caller.
class ServiceTask {
 public:
  // A task not yet done, and in `completion` the kit's end of it.
  explicit ServiceTask(TaskCompletion& completion);
  ServiceTask(ServiceTask&&) noexcept = default;
  ServiceTask& operator=(ServiceTask&&) noexcept = default;
  ServiceTask(const ServiceTask&) = delete;
  ServiceTask& operator=(const ServiceTask&) = delete;

  bool Done() const { return state_->done; }
  bool Failed() const { return state_->done && !state_->outcome; }
  // Why it failed; empty while under way and when it succeeded.
  const std::string& Why() const { return state_->outcome.Why(); }
  void Park(Sequence::Handle h) { state_->Park(h); }

 private:
  std::shared_ptr<detail::TaskState> state_;
};

// co_await WaitTask{task}: until the task has completed (at once if it has).
struct WaitTask {
  ServiceTask* task;
  explicit WaitTask(ServiceTask& t) : task(&t) {}
  bool await_ready() const noexcept { return task->Done(); }
  void await_suspend(Sequence::Handle h) const { task->Park(h); }
  void await_resume() const noexcept {}
};
static_assert(std::is_trivially_destructible_v<WaitTask>);

class RemoteConfig {
 public:
  using Handler = std::function<void(const ConfigResponse&)>;
  using HandlerId = std::uint64_t;

  virtual ~RemoteConfig() = default;

  // --- the platform's services and the player ---
  [[nodiscard]] virtual ServiceTask InitializeAsync() = 0;
  virtual bool IsSignedIn() const = 0;
  [[nodiscard]] virtual ServiceTask SignInAnonymouslyAsync() = 0;
  // Succeeds when the network can be reached now, fails (with the reason) when not.
  // Never blocks: the caller awaits it like any other step.
  [[nodiscard]] virtual ServiceTask CheckInternetConnectionAsync() = 0;

  // --- the current interface ---
  // Completes once the fetch has ended, after its completion handlers have run;
  // fails when the server gave no usable answer.
  [[nodiscard]] virtual ServiceTask FetchConfigsAsync(const json::Value& userAttributes,
                                                      const json::Value& appAttributes) = 0;
  virtual HandlerId AttachFetchCompleted(Handler handler) = 0;
  virtual void DetachFetchCompleted(HandlerId id) = 0;

  // --- the older interface ---
  // Returns at once; the outcome is announced on a later frame.
  virtual void FetchConfigs(const json::Value& userAttributes, const json::Value& appAttributes) = 0;
  virtual HandlerId AttachOlderFetchCompleted(Handler handler) = 0;
  virtual void DetachOlderFetchCompleted(HandlerId id) = 0;

  // --- the fetched application configuration (the latest server or cached values) ---
  // The default when the key is absent or holds a value of another type.
  virtual bool GetBool(std::string_view key, bool defaultValue) const = 0;
  virtual std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const = 0;
  virtual std::string GetString(std::string_view key, std::string defaultValue) const = 0;
};

}  // namespace hm
