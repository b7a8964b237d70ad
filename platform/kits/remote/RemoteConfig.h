// The remote configuration service: anonymous sign-in, a connectivity test and
// fetches of the game's switches from the server named in the settings, with the
// last good answer cached in the data folder. Two client interfaces share it: the
// current one (fetches a sequence awaits) and the older one (a request that returns
// at once). Each announces its own completions. A kit, one per engine; the protocol
// is in docs/remote-config.md.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Sequence.h"
#include "json/JsonRecords.h"

namespace hm {

class Engine;
class RemoteConfig;
class WebRequest;

struct RemoteSettings {
  std::string address;      // server base address, "http://127.0.0.1:8470"; empty: offline
  std::string projectId;    // sent with every request
  std::string environment;  // sent with every request
};

// Where the values of a completed fetch come from.
enum class ConfigOrigin : std::int32_t { Default = 0, Cached = 1, Remote = 2 };
enum class ConfigRequestStatus { Success, Failed };

struct ConfigResponse {
  ConfigOrigin origin = ConfigOrigin::Default;
  ConfigRequestStatus status = ConfigRequestStatus::Failed;
  std::string error;  // why the server gave no answer; empty on success
};

// An asynchronous step (initialise, sign in, fetch) that a sequence awaits with
// WaitTask. Owned by the caller; the service lets go of it when it is destroyed.
class ServiceTask : public ServiceWait {
 public:
  ServiceTask() = default;
  ~ServiceTask();
  ServiceTask(const ServiceTask&) = delete;
  ServiceTask& operator=(const ServiceTask&) = delete;
  ServiceTask(ServiceTask&& other) noexcept;
  ServiceTask& operator=(ServiceTask&&) = delete;

  bool Done() const { return done_; }
  bool Failed() const { return done_ && !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  friend class RemoteConfig;
  void Complete(std::string error);
  RemoteConfig* service_ = nullptr;
  bool done_ = false;
  std::string error_;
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

  explicit RemoteConfig(Engine& engine);
  ~RemoteConfig();
  RemoteConfig(const RemoteConfig&) = delete;
  RemoteConfig& operator=(const RemoteConfig&) = delete;

  void Configure(RemoteSettings settings) { settings_ = std::move(settings); }
  const RemoteSettings& Settings() const { return settings_; }

  // --- the platform's services and the player ---
  // Completes on a later frame; reads the player id kept in the data folder.
  [[nodiscard]] ServiceTask InitializeAsync();
  bool IsSignedIn() const { return !playerId_.empty(); }
  const std::string& PlayerId() const { return playerId_; }
  // The server makes the id; it is kept in the data folder for later runs.
  [[nodiscard]] ServiceTask SignInAnonymouslyAsync();
  // Whether the server's host can be reached now (at most a second's wait).
  bool CheckInternetConnection() const;

  // --- the current interface ---
  // Completes once the fetch has ended, after its completion handlers have run;
  // fails when the server gave no usable answer.
  [[nodiscard]] ServiceTask FetchConfigsAsync(const json::Value& userAttributes, const json::Value& appAttributes);
  HandlerId AttachFetchCompleted(Handler handler) { return Attach(currentHandlers_, std::move(handler)); }
  void DetachFetchCompleted(HandlerId id) { Detach(currentHandlers_, id); }

  // --- the older interface ---
  // Returns at once; the outcome is announced on a later frame.
  void FetchConfigs(const json::Value& userAttributes, const json::Value& appAttributes);
  HandlerId AttachOlderFetchCompleted(Handler handler) { return Attach(olderHandlers_, std::move(handler)); }
  void DetachOlderFetchCompleted(HandlerId id) { Detach(olderHandlers_, id); }

  // --- the fetched application configuration (the latest server or cached values) ---
  bool GetBool(std::string_view key, bool defaultValue) const;
  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const;
  std::string GetString(std::string_view key, std::string defaultValue) const;

  // A server answer's settings, or none with `error` set (also for fuzzing).
  static std::optional<json::Value> ParseAnswer(std::string_view body, std::string& error);

 private:
  friend class ServiceTask;
  struct Pending;
  struct HandlerEntry {
    HandlerId id;
    std::shared_ptr<const Handler> handler;
  };

  HandlerId Attach(std::vector<HandlerEntry>& list, Handler handler);
  void Detach(std::vector<HandlerEntry>& list, HandlerId id);
  void Forget(ServiceTask& task);
  void Drive();
  void StartFetch(bool older, const json::Value& user, const json::Value& app, ServiceTask* task);
  void Settle(Pending& p);
  void Announce(bool older, const ConfigResponse& response);
  std::string DataFile(const char* name) const;
  // A kit trace line per step: "[remote] sign-in ok", "[remote] fetch (older) -> origin 2".
  void Trace(const std::string& line) const;

  Engine& engine_;
  RemoteSettings settings_;
  std::string playerId_;
  json::Value config_ = json::Value::object();
  std::vector<HandlerEntry> currentHandlers_, olderHandlers_;
  HandlerId nextHandler_ = 1;
  std::vector<std::unique_ptr<Pending>> pending_;
  std::shared_ptr<RemoteConfig*> self_;
};

}  // namespace hm
