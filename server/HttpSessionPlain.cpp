// The connections of a plain (http) listener.
#include "HttpSession.h"

namespace hollowmere {

void StartPlainSession(HttpServerState& server, tcp::socket socket, std::string address) {
  std::make_shared<http_detail::Session<beast::tcp_stream>>(server, std::move(address), std::move(socket))->Start();
}

}  // namespace hollowmere
