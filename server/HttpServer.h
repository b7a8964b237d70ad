// The HTTP/1.1 server under `hollowmere serve`: event-driven on a few threads, so that
// thousands of idle or slow connections each cost a socket and a small buffer and never
// keep another client waiting. Every connection has a deadline for a request's headers
// and another for its body, and every request is held to the limits below before a
// handler sees it; whatever a client sends, a connection's memory stays under the limits.
#pragma once

#include <chrono>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hollowmere {

struct HttpLimits {
  std::size_t requestLineBytes = 8192;  // method, target and version: 414 past it
  std::size_t headerBytes = 16384;      // the header lines together, each with its CRLF, after the request line: 431 past it
  std::size_t headerCount = 100;        // 431 past it
  double headerSeconds = 10;  // for a request's headers, from the connection's start or the last answer
  double bodySeconds = 10;    // for its body, from the end of its headers
  double writeSeconds = 30;   // for an answer to be taken by the client
  std::size_t maxConnections = 10000;  // more are refused as soon as they are accepted
  // Connections one client address may hold at once (0: an eighth of maxConnections, at
  // least 16); more from it are refused as soon as they are accepted. The trusted proxies
  // below are not held to it.
  std::size_t connectionsPerAddress = 0;
  // Descriptors the server leaves to everything but its connections (the database, its
  // log, the threads' own): a connection is refused when what the connections hold (a
  // socket each, and a file while one is sent) would leave fewer than these free.
  std::size_t reservedDescriptors = 64;
  // Addresses of the front (a proxy) whose `X-Real-IP` names the client.
  std::vector<std::string> trustedProxies;
};

struct HttpRequest {
  // The client's address: the connection's peer, or the `X-Real-IP` a trusted proxy sent.
  std::string client;
  std::string method;
  std::string path;  // percent-decoded, without the query
  std::string query;  // what follows the target's '?', as sent (empty without one)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (case-insensitive).
  std::optional<std::string> Header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  // A file to send instead of `body`: an open descriptor, owned by the response.
  int file = -1;
  std::vector<std::pair<std::string, std::string>> headers;
  // How long the connection waits, once this answer is sent, before it reads the client's
  // next request: what a client refused for asking too often is held to.
  std::chrono::milliseconds hold{0};

  HttpResponse() = default;
  HttpResponse(HttpResponse&& other) noexcept;
  HttpResponse& operator=(HttpResponse&& other) noexcept;
  ~HttpResponse();
};

// How an endpoint takes a body: the longest it reads, and whether it needs one (a
// request with neither a length nor chunks gets 411).
struct BodyRule {
  std::size_t maxBytes = 0;
  bool needsLength = false;
  // Not empty: the path does not take this method; 405 with this as its Allow header,
  // before the body is read.
  std::string allow;
};

class HttpHandler {
 public:
  using Respond = std::function<void(HttpResponse)>;
  virtual ~HttpHandler() = default;
  // Asked once a request's headers are read, before its body.
  virtual BodyRule BodyRuleFor(const std::string& method, const std::string& path) const = 0;
  // Answers by calling `respond` once, from any thread.
  virtual void Handle(HttpRequest request, Respond respond) = 0;
};

struct TlsFiles {
  std::filesystem::path certificate, key;
};

struct HttpServerState;

class HttpServer {
 public:
  // `log` gets one line per answer: "METHOD PATH STATUS", or "- - STATUS" when not even
  // the request line could be read; from any thread, one line at a time.
  HttpServer(HttpHandler& handler, const HttpLimits& limits, std::function<void(const std::string&)> log);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Told of every answer as it starts (from any thread): its request's method and path
  // ("-" when not read), status, and the seconds since the request's headers were read.
  // Set before Start.
  void Observe(std::function<void(const std::string& method, const std::string& path, int status, double seconds)> f);

  // An error text (empty when fine) when the certificate and key cannot be used.
  std::string UseTls(const TlsFiles& files);
  // The port listened on (the given one, or a free one for 0); 0 and `error` set when it cannot.
  int Listen(const std::string& host, int port, std::string& error);
  // Serves on `threads` threads until Stop.
  void Start(int threads);
  void Stop();

 private:
  std::unique_ptr<HttpServerState> impl_;
};

// Control characters and bytes past ASCII as %XX: what a client put in a path, fit for a terminal.
std::string PrintablePath(std::string_view text);

}  // namespace hollowmere
