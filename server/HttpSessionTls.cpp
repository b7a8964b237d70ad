// The connections of a TLS (https) listener, through Asio's OpenSSL streams.
#include <boost/beast/ssl/ssl_stream.hpp>

#include "HttpSession.h"

namespace hollowmere {

void StartTlsSession(HttpServerState& server, tcp::socket socket, ssl::context& tls, std::string address) {
  std::make_shared<http_detail::Session<beast::ssl_stream<beast::tcp_stream>>>(server, std::move(address),
                                                                               std::move(socket), tls)
      ->Start();
}

}  // namespace hollowmere
