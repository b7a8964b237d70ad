// What the service benches start and talk to: a hollowmere-serve process on a port of its
// own choosing, and a keep-alive client on loopback.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

// DIR/served with the least a server folder holds: no remote settings, the one board.
inline std::filesystem::path MakeServedFolder(const std::filesystem::path& dir) {
  const std::filesystem::path served = dir / "served";
  std::filesystem::create_directories(served);
  std::ofstream(served / "config.json") << "{}";
  std::ofstream(served / "leaderboards.json") << R"({"leaderboards": ["BestScore"]})";
  return served;
}

// `args` (the program first), its output in DIR/serve.log, its port read from the first
// line it prints; stopped by SIGTERM.
class ServeProcess {
 public:
  ServeProcess(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    using Clock = std::chrono::steady_clock;
    const std::filesystem::path log = dir / "serve.log";
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + args.front());
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (port_ == 0 && Clock::now() < deadline) {
      std::ifstream in(log);
      std::string line;
      if (std::getline(in, line) && line.rfind("serving ", 0) == 0) port_ = std::atoi(line.c_str() + line.rfind(':') + 1);
      else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (port_ == 0) {
      Stop();
      throw std::runtime_error(args.front() + " did not start");
    }
  }
  ~ServeProcess() { Stop(); }
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;
  int Port() const { return port_; }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int port_ = 0;
};

// One keep-alive connection to 127.0.0.1:PORT, from `from` when given (another loopback
// address, so that the service counts it as another client).
class Client {
 public:
  explicit Client(int port, const char* from = nullptr) : socket_(io_) {
    namespace net = boost::asio;
    socket_.open(net::ip::tcp::v4());
    if (from) socket_.bind({net::ip::make_address_v4(from), 0});
    socket_.connect({net::ip::address_v4::loopback(), static_cast<unsigned short>(port)});
    socket_.set_option(net::ip::tcp::no_delay(true));
  }
  int Send(boost::beast::http::verb verb, const std::string& target, const std::string& body, const std::string& token,
           std::string* answer = nullptr) {
    namespace http = boost::beast::http;
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
    if (verb == http::verb::post) {
      req.set(http::field::content_type, "application/json");
      req.body() = body;
    }
    req.keep_alive(true);
    req.prepare_payload();
    http::write(socket_, req);
    http::response<http::string_body> res;
    http::read(socket_, buffer_, res);
    if (answer) *answer = res.body();
    return res.result_int();
  }
  int Post(const std::string& target, const std::string& body, const std::string& token, std::string* answer = nullptr) {
    return Send(boost::beast::http::verb::post, target, body, token, answer);
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

}  // namespace bench
