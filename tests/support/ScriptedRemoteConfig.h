// A remote configuration kit installed in place of the embedded one, as an engine
// binding would be: it records every call in order, and its steps end and its
// completions are announced only when the test says so.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "kits/remote/RemoteConfig.h"

namespace hmtest {

class ScriptedRemoteConfig : public hm::RemoteConfig {
 public:
  std::vector<std::string> calls;
  bool signedIn = false;
  hm::json::Value config = hm::json::Value::object();

  // Ends the oldest step still under way, failed with `why` when it is given; false when
  // there is none.
  bool EndStep(std::string why = {}) {
    if (open_.empty()) return false;
    hm::TaskCompletion c = open_.front();
    open_.pop_front();
    c.Complete(why.empty() ? hm::Status() : hm::Status::Fail(std::move(why)));
    return true;
  }
  std::size_t StepsUnderWay() const { return open_.size(); }
  // Runs the attached handlers of one interface, as a completed fetch does.
  void Announce(bool older, hm::ConfigOrigin origin) {
    hm::ConfigResponse r;
    r.origin = origin;
    const auto handlers = older ? older_ : current_;
    for (const auto& [id, h] : handlers) h(r);
  }
  std::size_t Attached(bool older) const { return (older ? older_ : current_).size(); }

  hm::ServiceTask InitializeAsync() override { return Step("initialise"); }
  bool IsSignedIn() const override { return signedIn; }
  hm::ServiceTask SignInAnonymouslyAsync() override {
    signedIn = true;
    return Step("sign in");
  }
  hm::ServiceTask CheckInternetConnectionAsync() override { return Step("connection test"); }
  hm::ServiceTask FetchConfigsAsync(const hm::json::Value& user, const hm::json::Value& app) override {
    return Step("fetch " + user.dump() + " " + app.dump());
  }
  HandlerId AttachFetchCompleted(Handler h) override { return Attach(current_, "attach", std::move(h)); }
  void DetachFetchCompleted(HandlerId id) override { Detach(current_, "detach", id); }
  void FetchConfigs(const hm::json::Value& user, const hm::json::Value& app) override {
    calls.push_back("older fetch " + user.dump() + " " + app.dump());
  }
  HandlerId AttachOlderFetchCompleted(Handler h) override { return Attach(older_, "attach older", std::move(h)); }
  void DetachOlderFetchCompleted(HandlerId id) override { Detach(older_, "detach older", id); }
  bool GetBool(std::string_view key, bool d) const override {
    auto it = config.find(key);
    return it != config.end() && it->is_boolean() ? it->get<bool>() : d;
  }
  std::int32_t GetInt(std::string_view key, std::int32_t d) const override {
    auto it = config.find(key);
    return it != config.end() && it->is_number_integer() ? it->get<std::int32_t>() : d;
  }
  std::string GetString(std::string_view key, std::string d) const override {
    auto it = config.find(key);
    return it != config.end() && it->is_string() ? it->get<std::string>() : d;
  }

 private:
  hm::ServiceTask Step(std::string name) {
    calls.push_back(std::move(name));
    hm::TaskCompletion c;
    hm::ServiceTask task(c);
    open_.push_back(c);
    return task;
  }
  using Handlers = std::vector<std::pair<HandlerId, Handler>>;
  HandlerId Attach(Handlers& list, const char* name, Handler h) {
    calls.push_back(name);
    list.emplace_back(next_, std::move(h));
    return next_++;
  }
  void Detach(Handlers& list, const char* name, HandlerId id) {
    calls.push_back(name);
    std::erase_if(list, [id](const auto& e) { return e.first == id; });
  }
  std::deque<hm::TaskCompletion> open_;
  Handlers current_, older_;
  HandlerId next_ = 1;
};

}  // namespace hmtest
