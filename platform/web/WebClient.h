// HTTP requests for game code: one client per engine (a kit) drives every request
// in the frame loop's sequence step; a sequence awaits its request with WaitWeb.
// A request lives in the sequence that made it: when that sequence ends (its
// component destroyed), the transfer is dropped at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/FrameDriver.h"
#include "core/Status.h"
#include "core/Sequence.h"

namespace hm {

class Engine;
class WebClient;

// Bounds of one transfer. Times in milliseconds of wall-clock time.
struct WebLimits {
  long connectTimeoutMs = 5000;
  long totalTimeoutMs = 15000;
  // Slower than this many bytes per second for lowSpeedSeconds ends the transfer.
  long lowSpeedBytesPerSecond = 64;
  long lowSpeedSeconds = 5;
  // Largest body taken, counted as it arrives: a body without a length stops here too.
  std::size_t maxBodyBytes = 8u << 20;
  long maxRedirects = 5;  // 0: a redirect is an error, never followed
};

struct WebResult {
  bool connectionError = false;  // no answer: refused, reset, timed out, refused address, TLS
  bool httpError = false;        // an answer with status 400 or more
  long status = 0;               // HTTP status, 0 without an answer
  Status outcome;                // ok, or why it failed (set with either flag)
  std::string body;
  std::string contentType;
  bool Ok() const { return !connectionError && !httpError; }
  const std::string& Why() const { return outcome.Why(); }  // empty on success
};

// Only http:// and https:// addresses, with a host; anything else is refused
// before a connection is made: ok, or why it is refused.
Status CheckWebAddress(std::string_view url);

// An address or an error text as it may be printed: control characters and bytes
// outside ASCII shown as %XX, and cut after `max` bytes. Addresses come from
// catalogues and redirects, so nothing a server sends may reach a terminal raw.
std::string PrintableText(std::string_view text, std::size_t max = 300);

class WebRequest : public ServiceWait {
 public:
  // Connect opens a connection to the address's host and port and sends nothing: a
  // reachability probe, done once the connection (and a TLS handshake) is up.
  enum class Method { Get, Post, Connect };

  WebRequest(WebClient& client, std::string url, Method method = Method::Get, std::string body = {},
             std::string contentType = {});
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Extra request header, "Name: value". Before Send.
  void AddHeader(std::string header) { headers_.push_back(std::move(header)); }
  WebLimits limits;  // the client's RequestLimits() when made; may be changed before Send

  // Starts the transfer (once); a refused address completes at once with the error.
  WebRequest& Send();
  bool Done() const { return done_; }
  const WebResult& Result() const { return result_; }
  const std::string& Url() const { return url_; }
  WebClient& Client() const { return *client_; }

 private:
  friend class WebClient;
  void Finish(WebResult result);

  WebClient* client_;
  std::string url_;
  Method method_;
  std::string requestBody_;
  std::string requestType_;
  std::vector<std::string> headers_;
  bool sent_ = false;
  bool done_ = false;
  WebResult result_;
  struct Transfer;
  std::unique_ptr<Transfer> transfer_;  // while under way
};

// co_await WaitWeb{request.Send()}: until the request has completed (at once if it has).
struct WaitWeb {
  WebRequest* request;
  explicit WaitWeb(WebRequest& r) : request(&r) {}
  bool await_ready() const noexcept { return request->Done(); }
  void await_suspend(Sequence::Handle h) const { request->Park(h); }
  void await_resume() const noexcept {}
};
static_assert(std::is_trivially_destructible_v<WaitWeb>);

class WebClient {
 public:
  explicit WebClient(Engine& engine);
  // The engine's one client, made on first use.
  static WebClient& Of(Engine& engine);
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // The bounds every request made from now on starts with.
  WebLimits& RequestLimits() { return requestLimits_; }

  // Certificate authorities for https (a PEM file), instead of the system's.
  void SetCaFile(std::string path) { caFile_ = std::move(path); }

  // Progresses every transfer without waiting; completions wake their sequences.
  // Called by the engine once per frame.
  void Drive();
  // Waits up to `ms` of wall-clock time for network activity, then drives. For
  // headless runs and tests that must let a transfer finish between frames.
  void Poll(int ms);
  std::size_t InFlight() const { return running_.size(); }

  // While down, every request sent fails at once with a connection error, as on a
  // phone without a network (session scripts switch it).
  void SetNetworkDown(bool down) { down_ = down; }
  bool NetworkDown() const { return down_; }

  // Told of each request as it completes ("GET <url> -> 200 (123 bytes)"); whoever
  // assembles the engine points it at the kit trace.
  std::function<void(std::string_view)> trace;
  void Trace(std::string_view text) const {
    if (trace) trace(text);
  }

 private:
  friend class WebRequest;
  void Start(WebRequest& r);
  void Abort(WebRequest& r);

  void* multi_ = nullptr;
  bool down_ = false;
  WebLimits requestLimits_;
  std::string caFile_;
  std::vector<WebRequest*> running_;
  FrameDriverHandle driver_;  // last: the driver stops before the rest is gone
};

}  // namespace hm
