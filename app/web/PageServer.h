// The web view's server: one page, its scripts and a WebSocket, on one port, progressed in
// the game's frame loop without ever waiting (nothing here runs on a thread of its own).
// Made by the web front for one game; closes its port when destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Status.h"

namespace hollowmere {

// A file given to a page: its bytes and their content type.
struct ServedFile {
  std::string body;
  std::string_view type;
};

struct PageServerOptions {
  std::string address = "127.0.0.1";  // where to listen; another than loopback needs a token
  std::uint16_t port = 0;              // 0: a free one
  std::filesystem::path webRoot;       // the page's files (web/), with three.js under node_modules/
  // A random token in the page's address, checked on the WebSocket; unset: needed on every
  // address but loopback.
  std::optional<bool> token;
  // The picture of an image (a downloaded icon) by the object's key, or nothing.
  std::function<std::optional<ServedFile>(std::string_view key)> picture;
};

// Limits on what a page may send and hold.
inline constexpr std::size_t kMaxPages = 16;                 // WebSocket connections at once
inline constexpr std::size_t kMaxHttpConnections = 32;       // plain requests at once
inline constexpr int kMaxMessagesPerSecond = 120;            // page messages taken per second
inline constexpr std::size_t kMaxQueuedBytes = 16u << 20;    // unsent to one page before it is let go
inline constexpr std::size_t kMaxHandlersPerPoll = 512;      // network steps run in one frame

class PageServer {
 public:
  // Called from inside Poll: a page connected (send it the scene), a page's message
  // arrived (text, in the order pages sent them), or one went.
  std::function<void(int page)> onOpen;
  std::function<void(int page, std::string_view text)> onMessage;
  std::function<void(int page)> onClose;

  // Listening, or why not (a bad address, a port in use).
  static hm::Result<std::unique_ptr<PageServer>> Open(const PageServerOptions& options);
  ~PageServer();

  // The page's address a person opens: http://ADDRESS:PORT/ (with ?token=... when one is needed).
  std::string PageAddress() const;
  std::uint16_t Port() const;
  // Runs what the network has ready (at most kMaxHandlersPerPoll steps), never waiting.
  void Poll();
  // Sends to one page, or to every open page; a text is copied once for all.
  void Send(int page, const std::string& text);
  void Broadcast(const std::string& text);
  std::size_t Pages() const;
  // Closes one page's connection (a page that keeps breaking the rules).
  void Close(int page);

  struct Impl;

 private:
  explicit PageServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The host names a page may be served under when the server listens on `address`:port
// (loopback also as "localhost"); a WebSocket whose Origin is not one of them, as
// http://HOST, is refused.
std::vector<std::string> AllowedHosts(const std::string& address, std::uint16_t port);
// True for an address of this machine alone (127.0.0.0/8, ::1, localhost).
bool IsLoopback(const std::string& address);

}  // namespace hollowmere
