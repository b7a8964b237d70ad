/*
 * Accepts connections for the HTTP server and holds the helpers that its sessions use to read
 * targets, check transfer codings and write error bodies. UseTls and Listen come first, then Start
 * makes one context per worker thread and one for the listener. Accept loops on the listener's
 * thread: Admit checks the limits, and an admitted socket goes to a session on the next worker in
 * turn. Connection and descriptor counts are atomics shared between those threads, while the
 * per-address map has its own lock.
 */
#include "HttpServer.h"

#include <openssl/ssl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>
#include <vector>

#include "HttpSession.h"

namespace hollowmere {

namespace http_detail {

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// Sizes are compared first because std::equal reads as many characters from `b` as `a` has. The
// casts matter too: tolower is undefined for a negative char.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes once, so "%2541" gives "%41" and not "A", and a '+' stays as it is. "%2F" becomes 2 * 16
// + 15 = 47, a '/', which the result no longer tells from one sent plainly.
std::optional<std::string> DecodedPath(std::string_view target) {
  target = target.substr(0, target.find('?'));
  std::string path;
  path.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      path += target[i];
      continue;
    }
    // A cut-off escape such as "%4" at the end fails the bound and gives -1, and `low` is then
    // never read past the end.
    const int high = i + 2 < target.size() ? HexDigit(target[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(target[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

std::string ErrorBody(const std::string& why) {
  std::string out = "{\"error\":\"";
  for (char c : why) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"}";
}

// The order of the checks decides the status: "gzip, chunked" alone reaches the 501, but with a
// Content-Length beside it gets 400 first, and "chunked, gzip" gets 400 for its ending. The fields
// are joined into one list, so chunked in two separate fields counts as twice.
int TransferCodingFault(const std::vector<std::string_view>& values, bool hasLength, std::string& why) {
  std::vector<std::string_view> codings;
  for (std::string_view value : values) {
    while (!value.empty()) {
      const std::size_t comma = std::min(value.find(','), value.size());
      std::string_view coding = value.substr(0, comma);
      // Without a comma `comma` is the whole size, so the step past it is clamped; remove_prefix
      // beyond the end is undefined.
      value.remove_prefix(std::min(comma + 1, value.size()));
      const std::size_t first = coding.find_first_not_of(" \t");
      if (first == std::string_view::npos) continue;  // an empty list element
      coding = coding.substr(first, coding.find_last_not_of(" \t") + 1 - first);
      codings.push_back(coding);
    }
  }
  const auto chunked = [](std::string_view c) { return SameLetters(c, "chunked"); };
  if (codings.empty()) {
    why = "the request's Transfer-Encoding names no coding";
    return 400;
  }
  if (!chunked(codings.back())) {
    why = "the request's Transfer-Encoding does not end in chunked, so its body's end is unknown";
    return 400;
  }
  if (std::count_if(codings.begin(), codings.end(), chunked) > 1) {
    why = "the request's Transfer-Encoding names chunked more than once";
    return 400;
  }
  if (hasLength) {
    why = "the request has both a Transfer-Encoding and a Content-Length";
    return 400;
  }
  if (codings.size() > 1) {
    why = "the server takes no transfer coding but chunked";
    return 501;
  }
  return 0;
}

}  // namespace http_detail

using http_detail::SameLetters;

// The limit counts input bytes, so 300 escaped ones give 900 characters before the dots. A '%'
// already in the text passes unchanged, so the result cannot be decoded back reliably.
std::string PrintablePath(std::string_view text) {
  constexpr std::size_t kMax = 300;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kMax; ++i) {
    // Unsigned, so that a byte past ASCII indexes kHex properly: 0xE9 gives 14 and 9, "%E9".
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7f) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > kMax) out += "...";
  return out;
}

std::optional<std::string> HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (SameLetters(key, name)) return value;
  return std::nullopt;
}

// The source is left with -1, so exactly one response closes the descriptor.
HttpResponse::HttpResponse(HttpResponse&& other) noexcept
    : status(other.status),
      contentType(std::move(other.contentType)),
      body(std::move(other.body)),
      file(std::exchange(other.file, -1)),
      headers(std::move(other.headers)),
      hold(other.hold) {}

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
  // Without this test, assigning a response to itself would close the file it still holds.
  if (this != &other) {
    if (file >= 0) ::close(file);
    status = other.status;
    contentType = std::move(other.contentType);
    body = std::move(other.body);
    file = std::exchange(other.file, -1);
    headers = std::move(other.headers);
    hold = other.hold;
  }
  return *this;
}

HttpResponse::~HttpResponse() {
  if (file >= 0) ::close(file);
}

bool HttpServerState::Trusted(const std::string& address) const {
  return std::find(limits.trustedProxies.begin(), limits.trustedProxies.end(), address) != limits.trustedProxies.end();
}

// Each success must be matched by one DropAddress, which the session's destructor makes.
bool HttpServerState::TakeAddress(const std::string& address) {
  std::lock_guard lock(addressesLock);
  std::size_t& held = addresses[address];
  if (held >= perAddress) {
    // The lookup above creates a zero entry for a new address; it is removed so that the map lists
    // only addresses holding connections.
    if (held == 0) addresses.erase(address);
    return false;
  }
  ++held;
  return true;
}

void HttpServerState::DropAddress(const std::string& address) {
  std::lock_guard lock(addressesLock);
  const auto it = addresses.find(address);
  if (it != addresses.end() && --it->second == 0) addresses.erase(it);
}

void HttpServerState::Refuse(tcp::socket& socket, const char* why) {
  const std::string body = http_detail::ErrorBody(why);
  const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nRetry-After: 1\r\n"
                             "Connection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
  error_code ec;
  // This runs on the listener's thread, so it makes one attempt without blocking: a peer that
  // takes nothing cannot delay the next accept.
  socket.non_blocking(true, ec);
  if (!ec) socket.write_some(net::buffer(answer), ec);
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

bool HttpServerState::Admit(tcp::socket& socket, std::string& address) {
  // Room for this socket and a file it may be sent, else refused now rather than kept
  // waiting for a descriptor.
  if (connections.load() >= limits.maxConnections || descriptors.load() + 2 > descriptorBudget) {
    Refuse(socket, "the server is at its connection limit, try again shortly");
    return false;
  }
  error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  if (ec) return false;
  address = peer.address().to_string();
  // A trusted proxy is never counted; the session's destructor makes the same test before
  // dropping, so the list must not change while connections are open.
  if (!Trusted(address) && !TakeAddress(address)) {
    Refuse(socket, "this address holds as many connections as it may, try again shortly");
    return false;
  }
  return true;
}

void HttpServerState::Accept() {
  // Workers take turns: with three, connections go to 0, 1, 2, then 0 again. The counter needs no
  // lock, as Start makes the first call before the listener's thread exists and later calls run on
  // that thread.
  net::io_context& worker = workers.empty() ? io : *workers[nextWorker++ % workers.size()];
  acceptor.async_accept(worker.get_executor(), [this](error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors after all (another part of the process took them): wait for
      // connections to end instead of spinning.
      retry.expires_after(std::chrono::milliseconds(50));
      retry.async_wait([this](error_code) { Accept(); });
      return;
    }
    // Admission is decided before the next accept starts, so connections are admitted in
    // the order they arrived, whichever thread runs the next handler.
    std::string address;
    const bool admitted = Admit(socket, address);
    // The next accept's handler cannot run until this one returns, so the session made below is
    // already counted when Admit next looks.
    Accept();
    if (!admitted) return;
    socket.set_option(tcp::no_delay(true), ec);
    if (tls)
      StartTlsSession(*this, std::move(socket), *tls, std::move(address));
    else
      StartPlainSession(*this, std::move(socket), std::move(address));
  });
}

HttpServer::HttpServer(HttpHandler& handler, const HttpLimits& limits, std::function<void(const std::string&)> log)
    : impl_(std::make_unique<HttpServerState>(handler, limits, std::move(log))) {
  // What the process may open, less what the rest of it needs.
  std::size_t open = std::numeric_limits<std::size_t>::max();
  if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    open = static_cast<std::size_t>(files.rlim_cur);
  // With 1024 descriptors and 64 reserved the budget is 960. The floor of 2 avoids an unsigned
  // wrap and still lets Admit take a connection when none is held.
  impl_->descriptorBudget = open > limits.reservedDescriptors + 2 ? open - limits.reservedDescriptors : 2;
  // By default 10000 connections give 1250 per address, while 100 would give 12 and so are raised
  // to 16.
  impl_->perAddress = limits.connectionsPerAddress > 0 ? limits.connectionsPerAddress
                                                        : std::max<std::size_t>(16, limits.maxConnections / 8);
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Observe(std::function<void(const std::string&, const std::string&, int, double)> f) {
  impl_->observe = std::move(f);
}

std::string HttpServer::UseTls(const TlsFiles& files) {
  ssl::context context(ssl::context::tls_server);
  context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                      ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
  error_code ec;
  context.use_certificate_chain_file(files.certificate.string(), ec);
  if (!ec) context.use_private_key_file(files.key.string(), ssl::context::pem, ec);
  if (ec || SSL_CTX_check_private_key(context.native_handle()) != 1)
    return "cannot use the certificate " + files.certificate.string() + " with the key " + files.key.string();
  // Stored only once the pair has matched, so a failure leaves the earlier setting; Accept reads
  // it for every connection, so it belongs before Start.
  impl_->tls.emplace(std::move(context));
  return {};
}

int HttpServer::Listen(const std::string& host, int port, std::string& error) {
  error_code ec;
  tcp::resolver resolver(impl_->io);
  const auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
  for (const auto& entry : found) {
    tcp::acceptor& a = impl_->acceptor;
    a.open(entry.endpoint().protocol(), ec);
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(entry.endpoint(), ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    // Asked of the socket, since for port 0 the system has picked the number.
    if (!ec) return a.local_endpoint().port();
    // An open acceptor cannot be opened again, so it is closed before the next address is tried.
    // If all fail, the last one's error is reported.
    a.close();
  }
  error = ec ? ec.message() : "no such address";
  return 0;
}

void HttpServer::Start(int threads) {
  // The connections' threads, and one more for the listener.
  for (int i = 0; i < std::max(1, threads); ++i) {
    impl_->workers.push_back(std::make_unique<net::io_context>(1));
    // Keeps run() from returning while a worker has no connections yet.
    impl_->working.push_back(net::make_work_guard(*impl_->workers.back()));
  }
  impl_->Accept();
  const auto run = [](net::io_context* io) {
    for (;;) {
      try {
        // run() may be called again after a handler throws, with no restart; a normal return means
        // the context was stopped or has no work left.
        io->run();
        return;
      } catch (const std::exception&) {
        // One connection's failure (out of memory, say) ends that connection alone.
      }
    }
  };
  impl_->threads.emplace_back(run, &impl_->io);
  for (auto& worker : impl_->workers) impl_->threads.emplace_back(run, worker.get());
}

// All contexts are stopped before any join, and handlers still queued are not run. Clearing the
// threads makes a second call harmless, as when the destructor follows an explicit Stop. It must
// not be called from one of these threads, which would be joining itself.
void HttpServer::Stop() {
  impl_->io.stop();
  for (auto& worker : impl_->workers) worker->stop();
  for (std::thread& t : impl_->threads) t.join();
  impl_->threads.clear();
}

}  // namespace hollowmere
