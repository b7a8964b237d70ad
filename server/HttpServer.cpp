/*
 * Serves HTTP/1.1, plain or over TLS, from one io context that several threads can run. Each
 * accepted connection becomes a session that reads a request's headers, asks the handler what body
 * is allowed, reads that body, hands the request over and writes the answer, then starts again or
 * closes. A request that breaks a limit is answered with an error and never reaches Handle. The
 * callback that is pending holds the session alive, so a session left with none is destroyed and
 * its socket closes. Start needs a successful Listen before it, and Stop ends the threads.
 */
#include "HttpServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

namespace hollowmere {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

namespace {

// Once an answer that ends the connection is sent, what the client still sends is read
// and dropped for a moment, so that closing with unread bytes does not reset the
// connection before the client has read the answer.
constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr std::size_t kDrainBytes = 1u << 20;

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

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

// The target's path percent-decoded; none when a %-escape is broken or it decodes to a NUL.
std::optional<std::string> DecodedPath(std::string_view target) {
  target = target.substr(0, target.find('?'));
  std::string path;
  path.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      path += target[i];
      continue;
    }
    // Both digits must lie inside the target, so "%4" at its end counts as broken. For %2F the
    // digits are 2 and 15, and 2 * 16 + 15 = 47 is '/': a decoded slash then looks like a written
    // one.
    const int high = i + 2 < target.size() ? HexDigit(target[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(target[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

// Only quotes and backslashes are escaped, so the text must hold no control characters; the
// callers here build it from fixed words and numbers.
std::string ErrorBody(const std::string& why) {
  std::string out = "{\"error\":\"";
  for (char c : why) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"}";
}

}  // namespace

// The path to print may already be decoded and hold control characters; escaping them keeps a log
// entry on one line. A newline, 0x0A, becomes %0A.
std::string PrintablePath(std::string_view text) {
  constexpr std::size_t kMax = 300;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kMax; ++i) {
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

// The descriptor has one owner: the source is left with -1, so only one of the two closes it.
HttpResponse::HttpResponse(HttpResponse&& other) noexcept
    : status(other.status),
      contentType(std::move(other.contentType)),
      body(std::move(other.body)),
      file(std::exchange(other.file, -1)),
      headers(std::move(other.headers)) {}

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
  if (this != &other) {
    if (file >= 0) ::close(file);
    status = other.status;
    contentType = std::move(other.contentType);
    body = std::move(other.body);
    file = std::exchange(other.file, -1);
    headers = std::move(other.headers);
  }
  return *this;
}

HttpResponse::~HttpResponse() {
  if (file >= 0) ::close(file);
}

// Shared by the acceptor and all sessions. The handler is held by reference and must outlive the
// server. Acceptor and timer are built on the io context, so they are declared after it.
struct HttpServerState {
  HttpHandler& handler;
  HttpLimits limits;
  std::function<void(const std::string&)> log;
  // Before the io context: the connections it still holds when it goes count themselves out.
  std::atomic<std::size_t> connections{0};
  std::optional<ssl::context> tls;
  net::io_context io;
  tcp::acceptor acceptor{io};
  net::steady_timer retry{io};
  std::vector<std::thread> threads;

  HttpServerState(HttpHandler& h, const HttpLimits& l, std::function<void(const std::string&)> logger)
      : handler(h), limits(l), log(std::move(logger)) {}

  void Accept();
};

namespace {

template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
  // The extra arguments go to the stream, which is how a TLS session gets its context. The
  // buffer's maximum leaves 4096 bytes above the header limit: a limit of 8192 would give 12288.
  template <class... Args>
  Session(HttpServerState& server, tcp::socket socket, Args&... args)
      : server_(server), stream_(std::move(socket), args...), buffer_(server.limits.headerBytes + 4096) {
    ++server_.connections;
  }
  ~Session() { --server_.connections; }

  void Start() {
    if constexpr (kTls) {
      Lowest().expires_after(Seconds(server_.limits.headerSeconds));
      stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](error_code ec) {
        if (!ec) self->ReadHeader();
      });
    } else {
      ReadHeader();
    }
  }

 private:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

  void ReadHeader() {
    // A parser serves one message, so each request gets a new one. The buffer is kept, since it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.limits.headerBytes));
    // Each endpoint's own limit is set once the headers say which it is.
    parser_->body_limit(boost::none);
    method_ = "-";
    path_ = "-";
    Lowest().expires_after(Seconds(server_.limits.headerSeconds));
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  // The parser takes the request line whole or not at all, and holds it to the header
  // limit on its own: a request line never read is one that did not end in time.
  bool RequestLineTooLong() const { return parser_->get().method_string().empty(); }

  void OnHeader(error_code ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      if (RequestLineTooLong())
        return Refuse(414, "the request line is longer than " + std::to_string(server_.limits.requestLineBytes) +
                               " bytes");
      return Refuse(431, "the request's headers are larger than " + std::to_string(server_.limits.headerBytes) +
                             " bytes");
    }
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
        ec == net::error::connection_reset || ec == net::error::eof || ec == ssl::error::stream_truncated)
      return;  // gone, or too slow: nothing to answer
    if (ec) return Refuse(400, "the request is not well-formed HTTP/1.1");

    const auto& req = parser_->get();
    method_ = std::string(req.method_string());
    path_ = std::string(req.target().substr(0, req.target().find('?')));
    // Method, space, target, space and the 8 characters of the version: "GET /a HTTP/1.1" gives 3
    // + 1 + 2 + 1 + 8 = 15.
    const std::size_t line = req.method_string().size() + 1 + req.target().size() + 1 + 8;
    if (line > server_.limits.requestLineBytes)
      return Refuse(414, "the request line is longer than " + std::to_string(server_.limits.requestLineBytes) +
                             " bytes");
    if (static_cast<std::size_t>(std::distance(req.begin(), req.end())) > server_.limits.headerCount)
      return Refuse(431, "the request has more than " + std::to_string(server_.limits.headerCount) + " headers");
    const std::optional<std::string> decoded = DecodedPath(req.target());
    if (!decoded) return Refuse(400, "the request's path has a broken %-escape or a NUL");
    path_ = *decoded;

    const BodyRule rule = server_.handler.BodyRuleFor(method_, path_);
    const auto length = parser_->content_length();
    // With neither a length nor chunks no body follows, so the next request can be read from the
    // same connection and the refusal need not close it.
    if (!length && !parser_->chunked() && rule.needsLength)
      return Refuse(411, "this request needs a body, with its length (Content-Length) or in chunks", false);
    // An announced length is refused before the body is read. Chunks announce none, so the
    // parser's limit set below catches them while reading.
    if (length && *length > rule.maxBytes)
      return Refuse(413, "the request is larger than " + std::to_string(rule.maxBytes) + " bytes");
    parser_->body_limit(rule.maxBytes);
    if (parser_->is_done()) return Dispatch();

    Lowest().expires_after(Seconds(server_.limits.bodySeconds));
    // Such a client waits for a go-ahead before it sends the body. It comes after the checks
    // above, so a refused body need not be sent. The lambda holds `go` until the write is done.
    if (SameLetters(req[http::field::expect], "100-continue")) {
      auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
      return http::async_write(stream_, *go, [self = this->shared_from_this(), go](error_code e, std::size_t) {
        if (!e) self->ReadBody();
      });
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](error_code ec, std::size_t) {
      self->OnBody(ec);
    });
  }

  void OnBody(error_code ec) {
    // Reached by a body that came in chunks. The rule is asked for again, so the handler must give
    // the same one for the same method and path.
    if (ec == http::error::body_limit)
      return Refuse(413, "the request is larger than " +
                             std::to_string(server_.handler.BodyRuleFor(method_, path_).maxBytes) + " bytes");
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == net::error::connection_reset ||
        ec == net::error::eof || ec == net::error::operation_aborted)
      return;
    if (ec) return Refuse(400, "the request's body is not well-formed");
    Dispatch();
  }

  void Dispatch() {
    auto& req = parser_->get();
    keepAlive_ = req.keep_alive();
    version_ = req.version();
    head_ = req.method() == http::verb::head;
    HttpRequest request;
    request.method = method_;
    request.path = path_;
    for (const auto& field : req) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request.body = std::move(req.body());
    parser_.reset();
    // Answers may come from another thread: they join the connection's strand.
    server_.handler.Handle(std::move(request), [self = this->shared_from_this()](HttpResponse response) {
      net::post(self->stream_.get_executor(),
                [self, r = std::make_shared<HttpResponse>(std::move(response))]() mutable { self->Write(std::move(*r)); });
    });
  }

  // An answer to a request refused before any handler saw it. Unless told otherwise the
  // rest of the request is never read, so the connection ends with the answer.
  void Refuse(int status, const std::string& why, bool close = true) {
    // The request's own wish and version can be read only once its headers are complete; before
    // that the connection closes and the answer says HTTP/1.1, which is 11 here.
    keepAlive_ = !close && parser_ && parser_->is_header_done() && parser_->get().keep_alive();
    version_ = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
    head_ = false;
    HttpResponse r;
    r.status = status;
    r.body = ErrorBody(why);
    Write(std::move(r));
  }

  void Write(HttpResponse r) {
    server_.log(method_ + " " + PrintablePath(path_) + " " + std::to_string(r.status));
    Lowest().expires_after(Seconds(server_.limits.writeSeconds));
    const auto status = static_cast<http::status>(r.status);
    auto fill = [&](auto& res) {
      res.set(http::field::content_type, r.contentType);
      for (const auto& [name, value] : r.headers) res.set(name, value);
      res.keep_alive(keepAlive_);
    };
    if (r.file >= 0) {
      http::file_body::value_type file;
      beast::file f;
      f.native_handle(std::exchange(r.file, -1));
      error_code ec;
      const std::uint64_t size = f.size(ec);
      if (!ec) file.reset(std::move(f), ec);
      if (ec) {
        HttpResponse failed;
        failed.status = 500;
        failed.body = ErrorBody("the file cannot be read");
        return Write(std::move(failed));
      }
      if (head_) return Send(Headers(status, size, fill));
      auto res = std::make_shared<http::response<http::file_body>>(status, version_, std::move(file));
      fill(*res);
      res->prepare_payload();
      return Send(res);
    }
    if (head_) return Send(Headers(status, r.body.size(), fill));
    auto res = std::make_shared<http::response<http::string_body>>(status, version_, std::move(r.body));
    fill(*res);
    res->prepare_payload();
    Send(res);
  }

  template <class Fill>
  std::shared_ptr<http::response<http::empty_body>> Headers(http::status status, std::uint64_t size, Fill& fill) {
    auto res = std::make_shared<http::response<http::empty_body>>(status, version_);
    fill(*res);
    // Set by hand, since prepare_payload would count the empty body instead of the one left out.
    res->content_length(size);
    return res;
  }

  template <class Message>
  void Send(std::shared_ptr<Message> res) {
    // The message must live until the write ends, so the lambda holds it. Nothing is held after a
    // failed write, and the session ends.
    http::async_write(stream_, *res, [self = this->shared_from_this(), res](error_code ec, std::size_t) {
      if (ec) return;
      if (self->keepAlive_) return self->ReadHeader();
      self->Close();
    });
  }

  void Close() {
    // Set once and not renewed by Drain, so the limit covers all of its reads together.
    Lowest().expires_after(kDrainTime);
    if constexpr (kTls) {
      stream_.async_shutdown([self = this->shared_from_this()](error_code) { self->Lowest().close(); });
    } else {
      error_code ec;
      // Ends only the sending side: the client sees the end of the answer while its remaining
      // bytes can still be read.
      Lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
      drain_ = std::make_unique<std::array<char, 4096>>();
      Drain();
    }
  }

  void Drain() {
    Lowest().async_read_some(net::buffer(*drain_), [self = this->shared_from_this()](error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > kDrainBytes) return self->Lowest().close();
      self->Drain();
    });
  }

  HttpServerState& server_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string method_ = "-", path_ = "-";
  bool keepAlive_ = false, head_ = false;
  unsigned version_ = 11;
  std::unique_ptr<std::array<char, 4096>> drain_;
  std::size_t drained_ = 0;
};

}  // namespace

void HttpServerState::Accept() {
  // Each socket gets its own strand, so one session's callbacks never run at the same time even
  // when several threads run the context.
  acceptor.async_accept(net::make_strand(io), [this](error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, most likely: wait for connections to end instead of spinning.
      retry.expires_after(std::chrono::milliseconds(50));
      retry.async_wait([this](error_code) { Accept(); });
      return;
    }
    // Over the limit the socket is closed without an answer. The session's constructor counts
    // itself and the next accept starts only below, so no second accept comes between the test and
    // the count.
    if (connections.load() >= limits.maxConnections) {
      socket.close(ec);
    } else {
      socket.set_option(tcp::no_delay(true), ec);
      if (tls)
        std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(socket), *tls)->Start();
      else
        std::make_shared<Session<beast::tcp_stream>>(*this, std::move(socket))->Start();
    }
    Accept();
  });
}

HttpServer::HttpServer(HttpHandler& handler, const HttpLimits& limits, std::function<void(const std::string&)> log)
    : impl_(std::make_unique<HttpServerState>(handler, limits, std::move(log))) {}

HttpServer::~HttpServer() { Stop(); }

std::string HttpServer::UseTls(const TlsFiles& files) {
  // Built apart and moved in only when certificate and key fit, so a failure leaves the server as
  // it was. Accept reads it for each connection, so it must be in place before Start.
  ssl::context context(ssl::context::tls_server);
  context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                      ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
  error_code ec;
  context.use_certificate_chain_file(files.certificate.string(), ec);
  if (!ec) context.use_private_key_file(files.key.string(), ssl::context::pem, ec);
  if (ec || SSL_CTX_check_private_key(context.native_handle()) != 1)
    return "cannot use the certificate " + files.certificate.string() + " with the key " + files.key.string();
  impl_->tls.emplace(std::move(context));
  return {};
}

// Tries the resolved addresses in order and keeps the first that can listen. Port 0 lets the
// system choose, so the port returned is read from the socket; a result of 0 means failure, with
// the last reason in `error`.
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
    if (!ec) return a.local_endpoint().port();
    a.close();
  }
  error = ec ? ec.message() : "no such address";
  return 0;
}

void HttpServer::Start(int threads) {
  // The pending accept must come first: run returns at once when the context has no work.
  impl_->Accept();
  for (int i = 0; i < std::max(1, threads); ++i)
    impl_->threads.emplace_back([io = &impl_->io] {
      for (;;) {
        try {
          io->run();
          return;
        } catch (const std::exception&) {
          // One connection's failure (out of memory, say) ends that connection alone.
        }
      }
    });
}

void HttpServer::Stop() {
  // Makes each run return, with waiting callbacks left uncalled. Not to be called from a server
  // thread, which would join itself. A second call, as from the destructor, finds no threads and
  // does nothing more.
  impl_->io.stop();
  for (std::thread& t : impl_->threads) t.join();
  impl_->threads.clear();
}

}  // namespace hollowmere
