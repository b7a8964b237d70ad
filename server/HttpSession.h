// What the HTTP server's connections share, and the connection itself: one template over
// the stream (plain TCP or TLS), each kind built in a source of its own (HttpSessionPlain.cpp,
// HttpSessionTls.cpp) so that neither waits for the other to compile. Used by HttpServer.cpp
// only; the Asio and Beast libraries themselves are built once, in AsioBeast.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "HttpServer.h"

namespace hollowmere {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

namespace http_detail {

// Once an answer that ends the connection is sent, what the client still sends is read
// and dropped for a moment, so that closing with unread bytes does not reset the
// connection before the client has read the answer.
constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr std::size_t kDrainBytes = 1u << 20;

std::chrono::steady_clock::duration Seconds(double s);
bool SameLetters(std::string_view a, std::string_view b);
// The target's path percent-decoded; none when a %-escape is broken or it decodes to a NUL.
std::optional<std::string> DecodedPath(std::string_view target);
std::string ErrorBody(const std::string& why);

}  // namespace http_detail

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

// A connection accepted on a plain or a TLS listener, started at once.
void StartPlainSession(HttpServerState& server, tcp::socket socket);
void StartTlsSession(HttpServerState& server, tcp::socket socket, ssl::context& tls);

namespace http_detail {

template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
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
    if (!length && !parser_->chunked() && rule.needsLength)
      return Refuse(411, "this request needs a body, with its length (Content-Length) or in chunks", false);
    if (length && *length > rule.maxBytes)
      return Refuse(413, "the request is larger than " + std::to_string(rule.maxBytes) + " bytes");
    parser_->body_limit(rule.maxBytes);
    if (parser_->is_done()) return Dispatch();

    Lowest().expires_after(Seconds(server_.limits.bodySeconds));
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
    res->content_length(size);
    return res;
  }

  template <class Message>
  void Send(std::shared_ptr<Message> res) {
    http::async_write(stream_, *res, [self = this->shared_from_this(), res](error_code ec, std::size_t) {
      if (ec) return;
      if (self->keepAlive_) return self->ReadHeader();
      self->Close();
    });
  }

  void Close() {
    Lowest().expires_after(kDrainTime);
    if constexpr (kTls) {
      stream_.async_shutdown([self = this->shared_from_this()](error_code) { self->Lowest().close(); });
    } else {
      error_code ec;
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

}  // namespace http_detail

}  // namespace hollowmere
