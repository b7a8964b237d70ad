// The reference for a static GET: as little as a server on the same HTTP library can be
// and still hand out a folder's files. Event-driven on the same number of threads as
// hollowmere-serve (4), keep-alive, TCP_NODELAY, each GET one open of the folder's path
// and the file sent from its descriptor. It checks nothing (no traversal refusal, no
// link check, no log line): a yardstick, never to be run where anyone else can reach it.
// Prints "serving DIR at http://127.0.0.1:PORT" and serves until killed.
//
//   hm_bare_file_server DIR [THREADS]
#include <fcntl.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const std::string& folder) : stream_(std::move(socket)), folder_(folder) {}
  void Read() {
    request_ = {};
    http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->Answer();
    });
  }

 private:
  void Answer() {
    const std::string path = folder_ + std::string(request_.target());
    const bool keepAlive = request_.keep_alive();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      auto res = std::make_shared<http::response<http::string_body>>(http::status::not_found, 11, "not found");
      res->keep_alive(keepAlive);
      res->prepare_payload();
      return Send(res);
    }
    beast::file f;
    f.native_handle(fd);
    http::file_body::value_type body;
    beast::error_code ec;
    body.reset(std::move(f), ec);
    auto res = std::make_shared<http::response<http::file_body>>(http::status::ok, 11, std::move(body));
    res->set(http::field::content_type, "image/png");
    res->keep_alive(keepAlive);
    res->prepare_payload();
    Send(res);
  }
  template <class Response>
  void Send(const std::shared_ptr<Response>& res) {
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
      if (!ec && res->keep_alive()) self->Read();
    });
  }

  beast::tcp_stream stream_;
  const std::string& folder_;
  beast::flat_buffer buffer_;
  http::request<http::empty_body> request_;
};

void Accept(tcp::acceptor& acceptor, const std::string& folder) {
  acceptor.async_accept([&](beast::error_code ec, tcp::socket socket) {
    if (!ec) {
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<Session>(std::move(socket), folder)->Read();
    }
    Accept(acceptor, folder);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hm_bare_file_server DIR [THREADS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
  net::io_context io(threads);
  tcp::acceptor acceptor(io, {net::ip::address_v4::loopback(), 0});
  Accept(acceptor, folder);
  std::printf("serving %s at http://127.0.0.1:%d\n", folder.c_str(), acceptor.local_endpoint().port());
  std::fflush(stdout);
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back([&] { io.run(); });
  io.run();
  for (auto& t : pool) t.join();
  return 0;
}
