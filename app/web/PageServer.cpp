/*
 * Serves the game's page, its scripts and pictures over HTTP and keeps a WebSocket to each open
 * page. One io_context carries all of it, and its handlers run only inside Poll and the
 * destructor, so callbacks come on the thread that calls those. An accepted socket becomes a
 * Request, which answers GETs until the connection ends or hands its socket to a Page. Requests
 * and Pages stay alive through the shared pointers their pending handlers hold, and open Pages
 * through the server's map as well. They refer back to Impl by plain reference, so Impl has to
 * outlive their handlers.
 */
#include "PageServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "ViewProtocol.h"

namespace hollowmere {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// A request's head is at most this long; a page asks for nothing with a body.
constexpr std::size_t kMaxRequestHead = 8192;
// Set once per request, before reading, so the one deadline spans both the read and the reply.
constexpr auto kRequestTimeout = std::chrono::seconds(15);
constexpr std::string_view kLivePath = "/live";

std::string MakeToken() {
  std::random_device device;  // the system's entropy source
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  // Four draws of 32 bits, eight hex digits each, make 32 digits. Digits come lowest first: a draw
  // of 0x12345678 is written "87654321".
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t r = device();
    for (int k = 0; k < 8; ++k) token += kHex[(r >> (4 * k)) & 15];
  }
  return token;
}

bool SameText(std::string_view a, std::string_view b) {
  // Compared in full whatever differs first, so the time taken tells nothing of the token.
  if (a.size() != b.size()) return false;
  // Gathers the differing bits of every byte pair, so it ends at zero only when all pairs are
  // equal.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The value of `name` in a request target's query ("/live?token=abc"), or "".
std::string_view QueryValue(std::string_view target, std::string_view name) {
  // The result is a view into `target` and must not outlive it. It is not percent-decoded, which a
  // token of hex digits does not need.
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The name must be followed directly by '=', so "tokens=x" does not answer for "token". The
    // size test comes first to keep the index in range. With repeated names the first one wins.
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
      return pair.substr(name.size() + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

// Without a '?', find gives npos and substr returns the whole target.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

int FromHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded; nothing when a sequence is broken.
std::optional<std::string> Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Two characters must follow the '%': in "a%2" the index is 1 and 1 + 2 reaches the size 3, so
    // it is refused.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = FromHex(s[i + 1]), lo = FromHex(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For example, "%2F" gives 2 * 16 + 15 = 47, the character '/'.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// A file name the page may ask for: letters, digits, '-', '_' and single dots, never first:
// no folder, no way up.
bool PlainName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '.' || name.find("..") != std::string_view::npos)
    return false;
  // The cast matters: isalnum is undefined for negative values, which a plain char above 127 may
  // be.
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

// An empty result means a type that is not served, and Answer turns it into a 404. The views point
// at literals, so they outlive `name`.
std::string_view MimeOf(std::string_view name) {
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (name.ends_with(".css")) return "text/css; charset=utf-8";
  if (name.ends_with(".png")) return "image/png";
  return {};
}

}  // namespace

bool IsLoopback(const std::string& address) {
  if (address == "localhost") return true;
  boost::system::error_code ec;
  // Text that is no IP address sets `ec` and counts as not loopback.
  const auto a = asio::ip::make_address(address, ec);
  return !ec && a.is_loopback();
}

std::vector<std::string> AllowedHosts(const std::string& address, std::uint16_t port) {
  const std::string p = ":" + std::to_string(port);
  std::vector<std::string> hosts;
  boost::system::error_code ec;
  const auto a = asio::ip::make_address(address, ec);
  hosts.push_back((!ec && a.is_v6() ? "[" + address + "]" : address) + p);
  if (IsLoopback(address)) {
    hosts.push_back("localhost" + p);
    if (address != "127.0.0.1") hosts.push_back("127.0.0.1" + p);
  }
  return hosts;
}

// The server's state, shared by reference with every Request and Page. There are no locks, because
// handlers run one at a time from Poll.
struct PageServer::Impl : std::enable_shared_from_this<PageServer::Impl> {
  struct Page;
  struct Request;

  // Set by the PageServer constructor, before any handler can run.
  PageServer* owner = nullptr;
  PageServerOptions options;
  asio::io_context io{1};
  // Declared after `io`, on which it is built, so that it is destroyed first.
  tcp::acceptor acceptor{io};
  std::string token;  // empty: none needed (loopback)
  std::vector<std::string> hosts;
  // A page enters when its handshake succeeds and leaves in Gone, or all at once in the
  // destructor.
  std::map<int, std::shared_ptr<Page>> pages;  // open WebSockets by number
  std::size_t requests = 0;                    // plain HTTP connections open
  // Counts up and is never reused, so a late Send to a closed page cannot reach a newer one.
  int nextPage = 1;
  std::map<std::string, std::string> files;  // the page's files, read once

  void Accept();
  void Serve(tcp::socket socket);
  bool HostAllowed(std::string_view host) const {
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
  }
  bool TokenOk(std::string_view target) const {
    return token.empty() || SameText(QueryValue(target, "token"), token);
  }
  // A file that was read once is served from memory from then on, so later changes on disk are not
  // seen. A failed read is not remembered and is tried again. Map nodes do not move, so the
  // returned pointer stays good as more files are added.
  const std::string* File(const std::filesystem::path& file) {
    const std::string key = file.string();
    if (auto it = files.find(key); it != files.end()) return &it->second;
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return &files.emplace(key, std::move(text)).first->second;
  }
};

// One WebSocket to a page: reads its messages one at a time, writes the game's in order.
struct PageServer::Impl::Page : std::enable_shared_from_this<Page> {
  Page(Impl& s, int n, tcp::socket socket) : server(s), number(n), ws(std::move(socket)) {}

  Impl& server;
  int number;
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer in;
  // The front is the message being written; the rest wait their turn.
  std::deque<std::shared_ptr<const std::string>> out;
  // Bytes in `out`, the message being written included.
  std::size_t queued = 0;
  bool open = false, closing = false;
  Clock::time_point second = Clock::now();
  int inThisSecond = 0;
  bool refusedThisSecond = false;

  // Kept until the handshake's answer is written.
  http::request<http::string_body> upgrade;

  void Start(http::request<http::string_body> request) {
    upgrade = std::move(request);
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws.read_message_max(kMaxPageMessage);
    // Each message goes out as a single frame.
    ws.auto_fragment(false);
    ws.async_accept(upgrade, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->Gone();
      // Opened and registered before onOpen is called, so the callback can already send to this
      // page by its number.
      self->open = true;
      self->server.pages[self->number] = self;
      if (self->server.owner->onOpen) self->server.owner->onOpen(self->number);
      self->Read();
    });
  }

  void Read() {
    ws.async_read(in, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Gone();
      if (!self->ws.got_text()) {
        // async_read appends to the buffer, so it must be emptied before the next message or the
        // two would run together.
        self->in.consume(self->in.size());
        self->Refuse("a page sends text messages");
        return self->Read();
      }
      const auto data = self->in.cdata();
      // A view into the read buffer, good only until the consume below: an onMessage that keeps
      // the text has to copy it.
      const std::string_view text(static_cast<const char*>(data.data()), data.size());
      if (self->Admit()) {
        if (self->server.owner->onMessage) self->server.owner->onMessage(self->number, text);
      }
      self->in.consume(self->in.size());
      // Admit or the callback may have closed the page, in which case no further read is started.
      if (self->open) self->Read();
    });
  }

  // The rate limit: kMaxMessagesPerSecond are taken in each second, the rest refused (told
  // once a second); a page sending four times that is let go.
  bool Admit() {
    const auto now = Clock::now();
    // A window begins with the first message to arrive a second or more after the last window
    // began, not on a fixed clock beat.
    if (now - second >= std::chrono::seconds(1)) {
      second = now;
      inThisSecond = 0;
      refusedThisSecond = false;
    }
    ++inThisSecond;
    if (inThisSecond <= kMaxMessagesPerSecond) return true;
    // With a limit of L, messages 1 to L are taken, L + 1 to 4L are dropped, and message 4L + 1
    // closes the page.
    if (inThisSecond > 4 * kMaxMessagesPerSecond) {
      Close();
      return false;
    }
    if (!refusedThisSecond) {
      refusedThisSecond = true;
      Refuse("more than " + std::to_string(kMaxMessagesPerSecond) + " messages in a second; the rest of this second's are dropped");
    }
    return false;
  }

  void Refuse(const std::string& reason) {
    ViewWriter w;
    Send(std::make_shared<const std::string>(w.Refused(reason)));
  }

  void Send(std::shared_ptr<const std::string> text) {
    // Messages for a page not yet open or already closing are dropped without notice.
    if (!open || closing) return;
    queued += text->size();
    if (queued > kMaxQueuedBytes) return Close();  // a page that cannot keep up; it may come again
    out.push_back(std::move(text));
    // A size of 1 means nothing was being written, so a write is started here. Otherwise the
    // running write's handler goes on to this message, since a WebSocket stream allows only one
    // write at a time.
    if (out.size() == 1) Write();
  }

  void Write() {
    ws.text(true);
    // The buffer refers to the queued string and does not copy it.
    ws.async_write(asio::buffer(*out.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Gone();
      self->queued -= self->out.front()->size();
      self->out.pop_front();
      if (!self->out.empty() && !self->closing) self->Write();
    });
  }

  void Close() {
    if (closing) return;
    // Set first, so a Close called again from within onClose does nothing.
    closing = true;
    beast::error_code ignored;
    // Ends the TCP connection directly, without a WebSocket closing handshake.
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).close();
    // Called at once rather than from a handler, so onClose runs and the map entry goes before
    // Close returns. Code that loops over `pages` must allow for that.
    Gone();
  }

  void Gone() {
    // Several handlers may end here for one page. Clearing `open` before the callback makes
    // onClose run at most once, and not at all when the handshake failed.
    const bool wasOpen = open;
    open = false;
    out.clear();
    queued = 0;
    if (wasOpen) {
      server.pages.erase(number);
      if (server.owner->onClose) server.owner->onClose(number);
    }
  }
};

// One plain HTTP connection: GET requests for the page's files, or the upgrade to a WebSocket.
struct PageServer::Impl::Request : std::enable_shared_from_this<Request> {
  // Constructor and destructor keep the count that Serve checks, so a slot is freed however the
  // connection ends.
  Request(Impl& s, tcp::socket socket) : server(s), stream(std::move(socket)) { ++server.requests; }
  ~Request() { --server.requests; }

  Impl& server;
  beast::tcp_stream stream;
  // Kept across requests, because a read may bring in bytes that belong to the next one.
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::string_body>> parser;
  http::response<http::string_body> response;

  void Read() {
    // A parser reads a single message, so each request on a kept connection needs a new one.
    parser.emplace();
    parser->header_limit(kMaxRequestHead);
    // A request that announces a body ends as a read error, and the connection is shut without a
    // reply.
    parser->body_limit(0);
    stream.expires_after(kRequestTimeout);
    http::async_read(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Shut();
      self->Answer(self->parser->release());
    });
  }

  void Reply(http::status status, std::string_view mime, std::string body, bool keepAlive) {
    // A member rather than a local, because the write refers to it until it finishes. Resetting it
    // drops the headers of the previous reply.
    response = {};
    response.result(status);
    response.version(11);
    response.set(http::field::server, "hollowmere");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set(http::field::content_type, mime.empty() ? "text/plain; charset=utf-8" : mime);
    response.body() = std::move(body);
    response.keep_alive(keepAlive);
    // Sets Content-Length from the body, so it has to come after the body is in place.
    response.prepare_payload();
    http::async_write(stream, response, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec || !self->response.keep_alive()) return self->Shut();
      self->Read();
    });
  }

  void Answer(http::request<http::string_body> req) {
    // This view, and `path` and `host` below, point into `req`; they must not be used once it is
    // moved from.
    const std::string_view target(req.target().data(), req.target().size());
    const std::string_view path = PathOf(target);
    const std::string_view host(req[http::field::host].data(), req[http::field::host].size());
    const bool keep = req.keep_alive();
    if (req.method() != http::verb::get && req.method() != http::verb::head)
      return Reply(http::status::method_not_allowed, {}, "only GET\n", false);
    // A page of another site may not reach the game through a name that points here.
    if (!server.token.empty() ? host.empty() : !server.HostAllowed(host))
      return Reply(http::status::forbidden, {}, "not served under this host name\n", false);
    if (websocket::is_upgrade(req)) {
      if (path != kLivePath) return Reply(http::status::not_found, {}, "no such place\n", false);
      const std::string_view origin(req[http::field::origin].data(), req[http::field::origin].size());
      if (origin.size() != host.size() + 7 || !origin.starts_with("http://") || origin.substr(7) != host)
        return Reply(http::status::forbidden, {}, "the page's origin is not this game's\n", false);
      if (!server.TokenOk(target)) return Reply(http::status::forbidden, {}, "wrong or missing token\n", false);
      if (server.pages.size() >= kMaxPages) return Reply(http::status::service_unavailable, {}, "too many pages\n", false);
      // The socket moves to the Page, whose own stream and timeouts take over. This Request is
      // then let go and gives back its HTTP slot.
      auto page = std::make_shared<Page>(server, server.nextPage++, stream.release_socket());
      page->Start(std::move(req));
      return;
    }
    if (path == "/" || path == "/index.html") {
      if (const std::string* f = server.File(server.options.webRoot / "index.html"))
        return Reply(http::status::ok, MimeOf("index.html"), *f, keep);
      return Reply(http::status::not_found, {}, "the page is not installed\n", keep);
    }
    if (path.starts_with("/picture/")) {
      if (!server.TokenOk(target)) return Reply(http::status::forbidden, {}, "wrong or missing token\n", keep);
      // Skips the 9 characters of "/picture/". A broken escape leaves no key and ends in the same
      // 404 as an unknown picture.
      const auto key = Unescape(path.substr(9));
      std::optional<ServedFile> picture;
      if (key && server.options.picture) picture = server.options.picture(*key);
      if (!picture) return Reply(http::status::not_found, {}, "no such picture\n", keep);
      return Reply(http::status::ok, picture->type, std::move(picture->body), keep);
    }
    // Stays empty when neither form fits. "/three/a.js" maps to node_modules/three/build/a.js
    // under the web root, while "/x/a.js" fits nothing, since PlainName takes no '/'.
    std::filesystem::path file;
    if (path.starts_with("/three/") && PlainName(path.substr(7)))
      file = server.options.webRoot / "node_modules" / "three" / "build" / std::string(path.substr(7));
    else if (PlainName(path.substr(1)))
      file = server.options.webRoot / std::string(path.substr(1));
    const std::string_view mime = MimeOf(file.filename().string());
    // Image files are not served by name from the web root; pictures come through "/picture/"
    // only.
    if (file.empty() || mime.empty() || mime == "image/png")
      return Reply(http::status::not_found, {}, "no such file\n", keep);
    if (const std::string* f = server.File(file)) return Reply(http::status::ok, mime, *f, keep);
    return Reply(http::status::not_found, {}, "no such file\n", keep);
  }

  void Shut() {
    beast::error_code ignored;
    // Ends the sending side before closing, so the client sees a proper end of the stream.
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream.close();
  }
};

void PageServer::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    // Reported when the destructor closes the acceptor, and ends the chain. After other errors the
    // next accept is still started.
    if (ec == asio::error::operation_aborted) return;
    if (!ec) Serve(std::move(socket));
    Accept();
  });
}

void PageServer::Impl::Serve(tcp::socket socket) {
  // Beyond the limit the socket is closed without any reply.
  if (requests >= kMaxHttpConnections) {
    beast::error_code ignored;
    socket.close(ignored);
    return;
  }
  // No owner is stored: the handler that Read starts holds the pointer that keeps the Request
  // alive.
  std::make_shared<Request>(*this, std::move(socket))->Read();
}

PageServer::PageServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

PageServer::~PageServer() {
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  for (auto& [n, page] : impl_->pages) {
    // Closed directly and not through Page::Close, which would erase from the map being walked and
    // call onClose on a server being destroyed. With `open` cleared, a later Gone stays silent
    // too.
    beast::get_lowest_layer(page->ws).close();
    page->open = false;
  }
  impl_->pages.clear();
  // Lets every handler see its connection closed, so nothing holds the server.
  impl_->io.restart();
  // The cancelled handlers run here while Impl still exists, since they reach it through plain
  // references.
  impl_->io.poll();
  impl_->io.stop();
}

hm::Result<std::unique_ptr<PageServer>> PageServer::Open(const PageServerOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  boost::system::error_code ec;
  // make_address reads numeric addresses only, so the name is replaced before parsing.
  const std::string bind = options.address == "localhost" ? "127.0.0.1" : options.address;
  const auto address = asio::ip::make_address(bind, ec);
  if (ec) return hm::Status::Fail("'" + options.address + "' is not an IP address");
  const tcp::endpoint at(address, options.port);
  impl->acceptor.open(at.protocol(), ec);
  // Each step runs only if the ones before it succeeded, so `ec` keeps the first failure for the
  // message below.
  if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(at, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) impl->acceptor.non_blocking(true, ec);
  if (ec)
    return hm::Status::Fail("cannot listen on " + options.address + ":" + std::to_string(options.port) + ": " +
                            ec.message());
  // Without an explicit choice, a token is needed just when the address is not loopback.
  if (options.token.value_or(!IsLoopback(options.address))) impl->token = MakeToken();
  // Asks the acceptor for the port instead of using the option: with port 0 the system picks one
  // at bind.
  impl->hosts = AllowedHosts(options.address, impl->acceptor.local_endpoint().port());
  impl->Accept();
  return std::unique_ptr<PageServer>(new PageServer(std::move(impl)));
}

std::string PageServer::PageAddress() const {
  std::string a = "http://" + impl_->hosts.front() + "/";
  if (!impl_->token.empty()) a += "?token=" + impl_->token;
  return a;
}

std::uint16_t PageServer::Port() const { return impl_->acceptor.local_endpoint().port(); }

void PageServer::Poll() {
  // The bound keeps a busy network from holding the caller; what is left waits for the next call.
  for (std::size_t i = 0; i < kMaxHandlersPerPoll; ++i)
    if (impl_->io.poll_one() == 0) break;
  // An io_context that runs out of work stops, and would then run nothing more until restarted.
  if (impl_->io.stopped()) impl_->io.restart();
}

void PageServer::Send(int page, const std::string& text) {
  // A number whose page has gone is ignored, so callers need not track closings exactly.
  if (auto it = impl_->pages.find(page); it != impl_->pages.end())
    it->second->Send(std::make_shared<const std::string>(text));
}

void PageServer::Broadcast(const std::string& text) {
  if (impl_->pages.empty()) return;
  // One string is shared by all the queues instead of a copy for each page.
  auto shared = std::make_shared<const std::string>(text);
  // A page may go while it is sent to (its queue overflowing): walk a copy of the numbers.
  std::vector<std::shared_ptr<Impl::Page>> open;
  // Holding the pointers also keeps a page alive if it drops out of the map during the loop.
  for (auto& [n, p] : impl_->pages) open.push_back(p);
  for (auto& p : open) p->Send(shared);
}

std::size_t PageServer::Pages() const { return impl_->pages.size(); }

void PageServer::Close(int page) {
  if (auto it = impl_->pages.find(page); it != impl_->pages.end()) {
    // Closing erases the map entry and with it `it`; this copy keeps the page alive until Close
    // returns.
    auto p = it->second;
    p->Close();
  }
}

}  // namespace hollowmere
