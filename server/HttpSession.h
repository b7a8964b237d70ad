// What the HTTP server's connections share, and the connection itself: one template over
// the stream (plain TCP or TLS), each kind built in a source of its own (HttpSessionPlain.cpp,
// HttpSessionTls.cpp) so that neither waits for the other to compile. Used by HttpServer.cpp
// only; the Asio and Beast libraries themselves are built once, in AsioBeast.cpp.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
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
// What a request's Transfer-Encoding values (every such field, in order) leave of its body:
// 0 when its last coding is chunked and the only one; 400 when the body's end cannot be known
// (chunked not last, or twice, or beside a Content-Length), 501 for a coding this server does
// not decode; `why` says which.
int TransferCodingFault(const std::vector<std::string_view>& values, bool hasLength, std::string& why);

}  // namespace http_detail

struct HttpServerState {
  HttpHandler& handler;
  HttpLimits limits;
  std::function<void(const std::string&)> log;
  std::function<void(const std::string&, const std::string&, int, double)> observe;
  // Before the io context: the connections it still holds when it goes count themselves out.
  std::atomic<std::size_t> connections{0};
  // What the connections hold: a socket each, and the file of an answer being sent.
  std::atomic<std::size_t> descriptors{0};
  std::size_t descriptorBudget = 0;  // what the connections may hold at most
  std::size_t perAddress = 0;        // connections one address may hold
  std::mutex addressesLock;
  std::unordered_map<std::string, std::size_t> addresses;  // connections held, by address

  // The address's connections are counted while it holds them: false (nothing counted)
  // when it holds its share already.
  bool TakeAddress(const std::string& address);
  void DropAddress(const std::string& address);
  bool Trusted(const std::string& address) const;
  std::optional<ssl::context> tls;
  // The connections' contexts, one thread each. A connection stays on the one it was given,
  // so its handlers follow each other on one thread: no strand, and no hand-off from one
  // thread to another between reading a request and answering it. Before the listener's:
  // an accept still pending when that goes holds a socket of one of these.
  std::vector<std::unique_ptr<net::io_context>> workers;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> working;
  std::size_t nextWorker = 0;
  net::io_context io;  // the listener's
  tcp::acceptor acceptor{io};
  net::steady_timer retry{io};
  std::vector<std::thread> threads;

  HttpServerState(HttpHandler& h, const HttpLimits& l, std::function<void(const std::string&)> logger)
      : handler(h), limits(l), log(std::move(logger)) {}

  void Accept();
  // Whether a new connection may stay: within the connection and descriptor limits and its
  // address's share (counted, and `address` set, when it may); refused at once when not.
  bool Admit(tcp::socket& socket, std::string& address);
  // A connection refused at once: a short 503 if the socket takes it, then closed.
  static void Refuse(tcp::socket& socket, const char* why);
};

// A connection accepted on a plain or a TLS listener, started at once.
// `address` is the peer's, counted already unless it is a trusted proxy's.
void StartPlainSession(HttpServerState& server, tcp::socket socket, std::string address);
void StartTlsSession(HttpServerState& server, tcp::socket socket, ssl::context& tls, std::string address);

namespace http_detail {

template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
  template <class... Args>
  Session(HttpServerState& server, std::string address, tcp::socket socket, Args&... args)
      : server_(server),
        address_(std::move(address)),
        stream_(std::move(socket), args...),
        buffer_(server.limits.requestLineBytes + server.limits.headerBytes + 4096) {
    ++server_.connections;
    ++server_.descriptors;
  }
  ~Session() {
    --server_.connections;
    --server_.descriptors;
    if (!server_.Trusted(address_)) server_.DropAddress(address_);
  }

  // Counted from its making, on the listener's thread, so that the next admission sees it;
  // it runs on its own context's thread from here on.
  void Start() {
    net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
  }

 private:
  void Begin() {
    if constexpr (kTls) {
      Lowest().expires_after(Seconds(server_.limits.headerSeconds));
      stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](error_code ec) {
        if (!ec) self->ReadHeader();
      });
    } else {
      ReadHeader();
    }
  }

  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

  void ReadHeader() {
    parser_.emplace();
    // The request line and the header lines are each held to their own limit below; the
    // parser only bounds the two together.
    parser_->header_limit(static_cast<std::uint32_t>(server_.limits.requestLineBytes + server_.limits.headerBytes + 4));
    // Each endpoint's own limit is set once the headers say which it is.
    parser_->body_limit(boost::none);
    method_ = "-";
    path_ = "-";
    asked_ = std::chrono::steady_clock::now();
    Lowest().expires_after(Seconds(server_.limits.headerSeconds));
    ReadRequestLine();
  }

  // The parser reads nothing until the headers end, so the request line is measured as it
  // arrives: one past its limit is refused then, not once the client ends its headers.
  void ReadRequestLine() {
    const auto data = buffer_.data();
    const std::string_view seen(static_cast<const char*>(data.data()), data.size());
    const std::size_t start = std::min(seen.find_first_not_of("\r\n"), seen.size());
    const std::size_t end = seen.find('\n', start);
    const std::size_t line = (end == std::string_view::npos ? seen.size() : end) - start;
    if (line > server_.limits.requestLineBytes + 1)
      return Refuse(414, "the request line is longer than " + std::to_string(server_.limits.requestLineBytes) +
                             " bytes");
    if (end != std::string_view::npos)
      return http::async_read_header(stream_, buffer_, *parser_, [self = this->shared_from_this()](
                                                                      error_code ec, std::size_t n) { self->OnHeader(ec, n); });
    const std::size_t room = std::min<std::size_t>(4096, buffer_.max_size() - buffer_.size());
    stream_.async_read_some(buffer_.prepare(room), [self = this->shared_from_this()](error_code ec, std::size_t n) {
      self->buffer_.commit(n);
      if (ec) return self->OnHeader(ec, 0);
      self->ReadRequestLine();
    });
  }

  void OnHeader(error_code ec, std::size_t headerSize) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
      return Refuse(431, "the request's headers are larger than " + std::to_string(server_.limits.headerBytes) +
                             " bytes");
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
        ec == net::error::connection_reset || ec == net::error::eof || ec == ssl::error::stream_truncated)
      return;  // gone, or too slow: nothing to answer
    if (ec) return Refuse(400, "the request is not well-formed HTTP/1.1");

    asked_ = std::chrono::steady_clock::now();
    const auto& req = parser_->get();
    method_ = std::string(req.method_string());
    path_ = std::string(req.target().substr(0, req.target().find('?')));
    const std::size_t line = req.method_string().size() + 1 + req.target().size() + 1 + 8;
    if (line > server_.limits.requestLineBytes)
      return Refuse(414, "the request line is longer than " + std::to_string(server_.limits.requestLineBytes) +
                             " bytes");
    // What follows the request line and its CRLF, less the empty line that ends the headers.
    const std::size_t headerLines = headerSize > line + 4 ? headerSize - line - 4 : 0;
    if (headerLines > server_.limits.headerBytes)
      return Refuse(431, "the request's headers are larger than " + std::to_string(server_.limits.headerBytes) +
                             " bytes");
    if (static_cast<std::size_t>(std::distance(req.begin(), req.end())) > server_.limits.headerCount)
      return Refuse(431, "the request has more than " + std::to_string(server_.limits.headerCount) + " headers");
    // A body whose end the parser could not find would be read as the next request.
    std::vector<std::string_view> codings;
    for (const auto& field : req)
      if (field.name() == http::field::transfer_encoding) codings.push_back(field.value());
    if (!codings.empty()) {
      std::string why;
      if (const int status = TransferCodingFault(codings, req.count(http::field::content_length) > 0, why))
        return Refuse(status, why);
    }
    const std::optional<std::string> decoded = DecodedPath(req.target());
    if (!decoded) return Refuse(400, "the request's path has a broken %-escape or a NUL");
    path_ = *decoded;

    const BodyRule rule = server_.handler.BodyRuleFor(method_, path_);
    if (!rule.allow.empty()) return RefuseMethod(rule.allow);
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
    request.client = address_;
    if (server_.Trusted(address_))
      if (const auto real = req.find("X-Real-IP"); real != req.end()) {
        error_code bad;
        const auto client = net::ip::make_address(std::string(real->value()), bad);
        if (!bad) request.client = client.to_string();
      }
    request.method = method_;
    request.path = path_;
    if (const auto mark = req.target().find('?'); mark != std::string_view::npos)
      request.query = std::string(req.target().substr(mark + 1));
    for (const auto& field : req) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request.body = std::move(req.body());
    parser_.reset();
    // Answers may come from another thread: they join the connection's context. One given
    // at once, on its thread (a file's), is written there and then, with no hand-off.
    server_.handler.Handle(std::move(request), [self = this->shared_from_this()](HttpResponse response) {
      net::dispatch(self->stream_.get_executor(),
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

  // A method the path does not take: refused before its body, which is never read.
  void RefuseMethod(const std::string& allow) {
    keepAlive_ = false;
    version_ = parser_->get().version();
    head_ = false;
    HttpResponse r;
    r.status = 405;
    r.body = ErrorBody("the server takes " + allow);
    r.headers.emplace_back("Allow", allow);
    Write(std::move(r));
  }

  void Write(HttpResponse r) {
    // A file is counted from here until its answer is sent (or the connection ends). Past
    // the budget it is closed at once and the answer is a 503: the connections' threads may
    // open files while the listener admits connections, and a process out of descriptors
    // could accept nobody, not even to refuse them.
    if (r.file >= 0 && server_.descriptors.fetch_add(1) + 1 > server_.descriptorBudget) {
      --server_.descriptors;
      ::close(std::exchange(r.file, -1));
      r = HttpResponse{};
      r.status = 503;
      r.body = ErrorBody("the server is at its limit of open files, try again shortly");
      r.headers.emplace_back("Retry-After", "1");
    }
    hold_ = r.hold;
    server_.log(method_ + " " + PrintablePath(path_) + " " + std::to_string(r.status));
    if (server_.observe)
      server_.observe(method_, path_, r.status,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - asked_).count());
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
        --server_.descriptors;
        HttpResponse failed;
        failed.status = 500;
        failed.body = ErrorBody("the file cannot be read");
        return Write(std::move(failed));
      }
      if (head_) {
        --server_.descriptors;  // closed with `file`, here
        return Send(Headers(status, size, fill));
      }
      auto res = std::make_shared<http::response<http::file_body>>(status, version_, std::move(file));
      fill(*res);
      res->prepare_payload();
      return Send(std::shared_ptr<http::response<http::file_body>>(res.get(), [res, &server = server_](auto*) mutable {
        res.reset();
        --server.descriptors;
      }));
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
      if (!self->keepAlive_) return self->Close();
      if (self->hold_.count() <= 0) return self->ReadHeader();
      // Its next request waits in the socket meanwhile, costing the server no work.
      self->held_.emplace(self->stream_.get_executor());
      self->held_->expires_after(self->hold_);
      self->held_->async_wait([self](error_code) { self->ReadHeader(); });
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
  const std::string address_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string method_ = "-", path_ = "-";
  std::chrono::steady_clock::time_point asked_;
  bool keepAlive_ = false, head_ = false;
  std::chrono::milliseconds hold_{0};
  std::optional<net::steady_timer> held_;
  unsigned version_ = 11;
  std::unique_ptr<std::array<char, 4096>> drain_;
  std::size_t drained_ = 0;
};

}  // namespace http_detail

}  // namespace hollowmere
