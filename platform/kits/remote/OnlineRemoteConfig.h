// The embedded remote configuration kit: talks to the server named in the settings
// over the engine's web client (the protocol is in docs/remote-config.md), keeps the
// player id and the last good answer in the data folder, and answers from that cache
// or from the empty configuration when the server cannot be reached. One per engine.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/FrameDriver.h"
#include "kits/remote/RemoteConfig.h"

namespace hm {

class Engine;

struct RemoteSettings {
  std::string address;      // server base address, "http://127.0.0.1:8470"; empty: offline
  std::string projectId;    // sent with every request
  std::string environment;  // sent with every request
};

class OnlineRemoteConfig : public RemoteConfig {
 public:
  explicit OnlineRemoteConfig(Engine& engine);
  ~OnlineRemoteConfig() override;
  OnlineRemoteConfig(const OnlineRemoteConfig&) = delete;
  OnlineRemoteConfig& operator=(const OnlineRemoteConfig&) = delete;
  using Interface = RemoteConfig;

  void Configure(RemoteSettings settings) { settings_ = std::move(settings); }
  const RemoteSettings& Settings() const { return settings_; }
  const std::string& PlayerId() const { return playerId_; }
  // Steps under way (for tests).
  std::size_t Busy() const { return pending_.size(); }

  // Completes on a later frame; reads the player id kept in the data folder.
  ServiceTask InitializeAsync() override;
  bool IsSignedIn() const override { return !playerId_.empty(); }
  // The server makes the id; it is kept in the data folder for later runs.
  ServiceTask SignInAnonymouslyAsync() override;
  // A connection to the server's host opening within a second (nothing is sent).
  ServiceTask CheckInternetConnectionAsync() override;

  ServiceTask FetchConfigsAsync(const json::Value& userAttributes, const json::Value& appAttributes) override;
  HandlerId AttachFetchCompleted(Handler handler) override { return Attach(currentHandlers_, std::move(handler)); }
  void DetachFetchCompleted(HandlerId id) override { Detach(currentHandlers_, id); }

  void FetchConfigs(const json::Value& userAttributes, const json::Value& appAttributes) override;
  HandlerId AttachOlderFetchCompleted(Handler handler) override { return Attach(olderHandlers_, std::move(handler)); }
  void DetachOlderFetchCompleted(HandlerId id) override { Detach(olderHandlers_, id); }

  bool GetBool(std::string_view key, bool defaultValue) const override;
  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const override;
  std::string GetString(std::string_view key, std::string defaultValue) const override;

  // A server answer's settings, or why not (also for fuzzing).
  static hm::Result<json::Value> ParseAnswer(std::string_view body);

 private:
  struct Pending;
  struct HandlerEntry {
    HandlerId id;
    std::shared_ptr<const Handler> handler;
  };

  HandlerId Attach(std::vector<HandlerEntry>& list, Handler handler);
  void Detach(std::vector<HandlerEntry>& list, HandlerId id);
  void Drive();
  ServiceTask Queue(std::unique_ptr<Pending> p);
  void StartFetch(bool older, const json::Value& user, const json::Value& app, TaskCompletion* completion);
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
  FrameDriverHandle driver_;  // last: the driver stops before the rest is gone
};

}  // namespace hm
