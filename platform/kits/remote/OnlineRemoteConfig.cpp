/*
 * Runs the steps of remote configuration over the web client without blocking the game. A public
 * call makes a Pending record, holding either a web request or a ready local result, and puts it
 * in one list. Drive looks through that list on a frame and hands finished records to Settle,
 * which updates the player id or the configuration, writes the kept files, calls the handlers and
 * completes the task. Initialising or signing in supplies the id that later fetches send, so it
 * should have completed before a fetch starts. The server address is read when a step starts, so
 * settings changed later do not affect requests already sent.
 */
#include "kits/remote/OnlineRemoteConfig.h"

#include <algorithm>
#include <limits>

#include "core/Engine.h"
#include "core/Text.h"
#include "kits/KitTrace.h"
#include "web/DataFolder.h"
#include "web/WebClient.h"

namespace hm {

namespace {

constexpr const char* kPlayerFile = "/remote-player.json";
constexpr const char* kCacheFile = "/remote-config-cache.json";
// 1,048,576 bytes, the limit for a fetch answer; a sign-in answer gets a much smaller one.
constexpr std::size_t kMaxAnswerBytes = 1u << 20;

// Accepts 16 to 64 lowercase hex digits. Ids from the server and from the kept file both pass this
// test before they are stored, so playerId_ is either empty or well formed, and IsSignedIn can
// simply test for empty.
bool IsPlayerId(const std::string& id) {
  return id.size() >= 16 && id.size() <= 64 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// One step under way: a local completion due on the next frame, or a web request.
struct OnlineRemoteConfig::Pending {
  enum class Kind { Initialize, SignIn, Connect, Fetch } kind;
  bool older = false;
  TaskCompletion done;              // the awaited step's end; unused by the older fetch
  std::unique_ptr<WebRequest> web;  // none: completes at the next drive
  Status localFailure;              // for a step that fails without a request
};

void OnlineRemoteConfig::Trace(const std::string& line) const { TraceKit(engine_, "remote", line); }

OnlineRemoteConfig::OnlineRemoteConfig(Engine& engine) : engine_(engine) {
  WebClient::Of(engine);  // made first, so its driver runs before this one in a frame
  driver_ = engine.AddFrameDriver([this] { Drive(); });
}

// Steps still under way end with the kit: their tasks never complete, and their
// requests leave the web client now.
OnlineRemoteConfig::~OnlineRemoteConfig() = default;

// Both lists draw from one counter, so an id is not repeated between them. The handler is held by
// a shared pointer so that the copy Announce works on keeps it alive even if it detaches itself
// while running.
RemoteConfig::HandlerId OnlineRemoteConfig::Attach(std::vector<HandlerEntry>& list, Handler handler) {
  const HandlerId id = nextHandler_++;
  list.push_back({id, std::make_shared<const Handler>(std::move(handler))});
  return id;
}

// An id that is not in the list changes nothing.
void OnlineRemoteConfig::Detach(std::vector<HandlerEntry>& list, HandlerId id) {
  list.erase(std::remove_if(list.begin(), list.end(), [id](const HandlerEntry& e) { return e.id == id; }), list.end());
}

// Returns an empty path when there is no data folder; callers then skip reading or writing and the
// kit works from memory alone. The name brings its own leading slash.
std::string OnlineRemoteConfig::DataFile(const char* name) const {
  const std::string& folder = DataFolder::Of(engine_).Path();
  return folder.empty() ? std::string() : folder + name;
}

// The task must be made before the record is moved away, because its constructor places the shared
// state in p->done. The wake is needed because Drive rests while the list is empty.
ServiceTask OnlineRemoteConfig::Queue(std::unique_ptr<Pending> p) {
  ServiceTask task(p->done);
  pending_.push_back(std::move(p));
  driver_.Wake();
  return task;
}

// With neither a request nor a local failure, this record counts as finished as soon as Drive
// reaches it, and the file is read then, not here.
ServiceTask OnlineRemoteConfig::InitializeAsync() {
  auto p = std::make_unique<Pending>();
  p->kind = Pending::Kind::Initialize;
  return Queue(std::move(p));
}

ServiceTask OnlineRemoteConfig::SignInAnonymouslyAsync() {
  auto p = std::make_unique<Pending>();
  p->kind = Pending::Kind::SignIn;
  if (settings_.address.empty()) {
    // The failure goes through the queue like a server's answer, so the caller learns of it from
    // the task and needs no separate offline path.
    p->localFailure = Status::Fail("no server address: offline");
  } else {
    json::Value body = {{"projectId", settings_.projectId}, {"environment", settings_.environment}};
    p->web = std::make_unique<WebRequest>(WebClient::Of(engine_), TrimmedAddress(settings_.address) + "/v1/players",
                                          WebRequest::Method::Post, json::Dump(body, false), "application/json");
    p->web->limits.maxBodyBytes = 4096;
    p->web->limits.maxRedirects = 0;  // see the fetch
    p->web->Send();
  }
  return Queue(std::move(p));
}

ServiceTask OnlineRemoteConfig::CheckInternetConnectionAsync() {
  auto p = std::make_unique<Pending>();
  p->kind = Pending::Kind::Connect;
  if (settings_.address.empty()) {
    p->localFailure = Status::Fail("no server address: offline");
  } else {
    p->web = std::make_unique<WebRequest>(WebClient::Of(engine_), TrimmedAddress(settings_.address),
                                          WebRequest::Method::Connect);
    p->web->limits.connectTimeoutMs = 1000;
    p->web->limits.totalTimeoutMs = 1000;
    p->web->Send();
  }
  return Queue(std::move(p));
}

ServiceTask OnlineRemoteConfig::FetchConfigsAsync(const json::Value& userAttributes, const json::Value& appAttributes) {
  TaskCompletion done;
  // Making the task first gives `done` its shared state. StartFetch then copies `done` into the
  // record, and both copies point to the same state, so the local one may go when this returns.
  ServiceTask task(done);
  StartFetch(false, userAttributes, appAttributes, &done);
  return task;
}

void OnlineRemoteConfig::FetchConfigs(const json::Value& userAttributes, const json::Value& appAttributes) {
  StartFetch(true, userAttributes, appAttributes, nullptr);
}

void OnlineRemoteConfig::StartFetch(bool older, const json::Value& user, const json::Value& app,
                                    TaskCompletion* completion) {
  auto p = std::make_unique<Pending>();
  p->kind = Pending::Kind::Fetch;
  p->older = older;
  // An older fetch passes no completion, so p->done stays without a state and completing it later
  // does nothing.
  if (completion) p->done = *completion;
  if (settings_.address.empty()) {
    p->localFailure = Status::Fail("no server address: offline");
  } else {
    // The id is empty when nobody has signed in; the request is sent all the same.
    json::Value body = {{"playerId", playerId_},
                        {"projectId", settings_.projectId},
                        {"environment", settings_.environment},
                        {"userAttributes", user},
                        {"appAttributes", app}};
    p->web = std::make_unique<WebRequest>(WebClient::Of(engine_), TrimmedAddress(settings_.address) + "/v1/config",
                                          WebRequest::Method::Post, json::Dump(body, false), "application/json");
    p->web->limits.maxBodyBytes = kMaxAnswerBytes;
    // A redirect is not followed: it would carry the player's id wherever the first server
    // names, or turn the POST into a GET whose answer was never the answer to this request.
    p->web->limits.maxRedirects = 0;
    p->web->Send();
  }
  pending_.push_back(std::move(p));
  driver_.Wake();
}

void OnlineRemoteConfig::Drive() {
  if (pending_.empty()) {
    driver_.Rest();  // until a step starts
    return;
  }
  // Settled in order of starting; a handler may start new steps meanwhile.
  for (std::size_t i = 0; i < pending_.size();) {
    if (pending_[i]->web && !pending_[i]->web->Done()) {
      ++i;
      continue;
    }
    // The record leaves the list before it is settled, because a handler may start a step, which
    // grows the list and may move its elements. The index stays put after the erase: with A
    // waiting and B and C finished, B is taken from place 1, C slides into place 1 and is looked
    // at next.
    std::unique_ptr<Pending> p = std::move(pending_[i]);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    Settle(*p);
  }
}

// Checks the shape before taking the settings out, so a list, a bare number or a missing key
// becomes a failure. The cache file is wrapped in the same "settings" object as an answer, which
// lets this read both.
Result<json::Value> OnlineRemoteConfig::ParseAnswer(std::string_view body) {
  Result<json::Value> answer = json::Parse(body);
  if (!answer) return answer;
  if (!answer->is_object() || !answer->contains("settings") || !(*answer)["settings"].is_object())
    return Status::Fail("the answer has no \"settings\" object");
  return std::move((*answer)["settings"]);
}

void OnlineRemoteConfig::Settle(Pending& p) {
  Status outcome = p.localFailure;
  // A sign-in, connection test or fetch without a request carries a local failure, so a good
  // outcome below implies that p.web exists. A new way to create such a step must keep this, since
  // the sign-in and fetch cases read p.web on success.
  if (p.web && !p.web->Result().Ok()) outcome = p.web->Result().outcome;
  switch (p.kind) {
    case Pending::Kind::Initialize: {
      // A player id kept by an earlier run signs the player in again.
      if (const std::string path = DataFile(kPlayerFile); !path.empty() && DataFolder::FileExists(path)) {
        const Result<std::vector<std::uint8_t>> bytes = DataFolder::Of(engine_).ReadAllBytes(path);
        Result<json::Value> kept =
            bytes ? json::Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))
                  : Result<json::Value>(bytes.GetStatus());
        // The kept id must pass the same test as a fresh one. If it does not, playerId_ is left as
        // it was.
        if (kept && kept->is_object() && kept->contains("playerId") && (*kept)["playerId"].is_string() &&
            IsPlayerId((*kept)["playerId"].get<std::string>()))
          playerId_ = (*kept)["playerId"].get<std::string>();
        else
          Trace("the kept player file " + path + " is unreadable; a new sign-in is needed");
      }
      Trace(std::string("initialised") + (IsSignedIn() ? ", signed in" : ""));
      // Succeeds whether or not an id was found; the caller asks IsSignedIn to decide if a sign-in
      // is needed.
      p.done.Complete({});
      return;
    }
    case Pending::Kind::SignIn: {
      if (outcome) {
        Result<json::Value> answer = json::Parse(p.web->Result().body);
        if (answer && answer->is_object() && answer->contains("playerId") && (*answer)["playerId"].is_string() &&
            IsPlayerId((*answer)["playerId"].get<std::string>())) {
          playerId_ = (*answer)["playerId"].get<std::string>();
          // The id already counts for this run. A failed write is only traced and does not fail
          // the sign-in, but a later run may then have no id to read.
          if (const std::string path = DataFile(kPlayerFile); !path.empty()) {
            const std::string text = json::Dump(json::Value{{"playerId", playerId_}}, false);
            if (const Status kept =
                    DataFolder::WriteAllBytes(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
                !kept)
              Trace(kept.Why());
          }
        } else {
          // A request that went through but brought no valid id is still a failed sign-in.
          outcome = Status::Fail("the sign-in answer holds no player id");
        }
      }
      Trace(outcome ? "sign-in ok" : "sign-in failed: " + outcome.Why());
      p.done.Complete(outcome);
      return;
    }
    case Pending::Kind::Connect:
      Trace(outcome ? "connection test: reachable" : "connection test failed: " + outcome.Why());
      p.done.Complete(outcome);
      return;
    case Pending::Kind::Fetch: {
      ConfigResponse response;
      std::optional<json::Value> settings;
      if (outcome) {
        Result<json::Value> answer = ParseAnswer(p.web->Result().body);
        // An unusable body turns the outcome into a failure, which leads to the cache below just
        // as an unreachable server does.
        if (answer) settings = std::move(answer).Value();
        else outcome = answer.GetStatus();
      }
      if (settings) {
        response.origin = ConfigOrigin::Remote;
        response.status = ConfigRequestStatus::Success;
        config_ = *settings;
        // Written only after a good answer, so a failed fetch leaves the last good copy in place.
        if (const std::string path = DataFile(kCacheFile); !path.empty()) {
          const std::string text = json::Dump(json::Value{{"settings", config_}}, false);
          if (const Status kept =
                  DataFolder::WriteAllBytes(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
              !kept)
            Trace(kept.Why());
        }
      } else {
        // The status keeps its starting value, Failed, even if the cache supplies values. Handlers
        // tell usable old values from none by the origin.
        response.outcome = outcome;
        std::optional<json::Value> cached;
        if (const std::string path = DataFile(kCacheFile); !path.empty() && DataFolder::FileExists(path)) {
          if (const Result<std::vector<std::uint8_t>> bytes = DataFolder::Of(engine_).ReadAllBytes(path))
            if (Result<json::Value> kept =
                    ParseAnswer(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
              cached = std::move(kept).Value();
        }
        if (cached) {
          response.origin = ConfigOrigin::Cached;
          config_ = *cached;
        } else {
          response.origin = ConfigOrigin::Default;
          // With an empty object the getters return the defaults their callers pass.
          config_ = json::Value::object();
        }
      }
      Trace(std::string("fetch") + (p.older ? " (older)" : "") + " -> origin " +
            std::to_string(static_cast<int>(response.origin)) + (outcome ? "" : ": " + outcome.Why()));
      // config_ is replaced before this call, so handlers can already read the new values through
      // the getters. The task completes after them, so whoever awaits it continues with their work
      // done.
      Announce(p.older, response);
      p.done.Complete(outcome);
      return;
    }
  }
}

void OnlineRemoteConfig::Announce(bool older, const ConfigResponse& response) {
  // A copy: a handler may attach or detach handlers meanwhile.
  const std::vector<HandlerEntry> handlers = older ? olderHandlers_ : currentHandlers_;
  for (const auto& h : handlers) {
    const auto& live = older ? olderHandlers_ : currentHandlers_;
    // Checked against the live list just before the call. If handlers 1, 2 and 3 are copied and 1
    // detaches 2, then 2 is skipped and 3 still runs; one attached meanwhile is not in the copy
    // and waits for the next fetch.
    if (std::any_of(live.begin(), live.end(), [&](const HandlerEntry& e) { return e.id == h.id; })) (*h.handler)(response);
  }
}

bool OnlineRemoteConfig::GetBool(std::string_view key, bool defaultValue) const {
  const auto it = config_.find(key);
  // No conversion: a 1 or the text "true" gives the default.
  return it != config_.end() && it->is_boolean() ? it->get<bool>() : defaultValue;
}

std::int32_t OnlineRemoteConfig::GetInt(std::string_view key, std::int32_t defaultValue) const {
  const auto it = config_.find(key);
  if (it == config_.end() || !it->is_number_integer()) return defaultValue;
  // Unsigned values are compared before any signed conversion, since 18446744073709551615 read as
  // a signed 64-bit number would become -1 and pass the range test. A value such as 3000000000
  // gives the default and is not cut to 32 bits.
  if (it->is_number_unsigned())
    return it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX) ? defaultValue
                                                                             : static_cast<std::int32_t>(it->get<std::uint64_t>());
  const std::int64_t v = it->get<std::int64_t>();
  // Catches values below the 32-bit range, such as -3000000000.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return defaultValue;
  return static_cast<std::int32_t>(v);
}

std::string OnlineRemoteConfig::GetString(std::string_view key, std::string defaultValue) const {
  const auto it = config_.find(key);
  // A number is not turned into text; it gives the default.
  return it != config_.end() && it->is_string() ? it->get<std::string>() : defaultValue;
}

}  // namespace hm
