#include "HttpServer.h"

#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

#include "HttpSession.h"

namespace hollowmere {

namespace http_detail {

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

std::optional<std::string> DecodedPath(std::string_view target) {
  target = target.substr(0, target.find('?'));
  std::string path;
  path.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      path += target[i];
      continue;
    }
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

}  // namespace http_detail

using http_detail::SameLetters;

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

void HttpServerState::Accept() {
  acceptor.async_accept(net::make_strand(io), [this](error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, most likely: wait for connections to end instead of spinning.
      retry.expires_after(std::chrono::milliseconds(50));
      retry.async_wait([this](error_code) { Accept(); });
      return;
    }
    if (connections.load() >= limits.maxConnections) {
      socket.close(ec);
    } else {
      socket.set_option(tcp::no_delay(true), ec);
      if (tls)
        StartTlsSession(*this, std::move(socket), *tls);
      else
        StartPlainSession(*this, std::move(socket));
    }
    Accept();
  });
}

HttpServer::HttpServer(HttpHandler& handler, const HttpLimits& limits, std::function<void(const std::string&)> log)
    : impl_(std::make_unique<HttpServerState>(handler, limits, std::move(log))) {}

HttpServer::~HttpServer() { Stop(); }

std::string HttpServer::UseTls(const TlsFiles& files) {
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
  impl_->io.stop();
  for (std::thread& t : impl_->threads) t.join();
  impl_->threads.clear();
}

}  // namespace hollowmere
