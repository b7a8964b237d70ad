// `hollowmere serve` run in the test's process on a thread of its own, on a free port of
// 127.0.0.1; stopped (bounded) when it goes. Only for tests that link the server library.
#pragma once

#include <atomic>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "Serve.h"

namespace hmtest {

class ServeThread {
 public:
  explicit ServeThread(hollowmere::ServeOptions options) {
    options.port = 0;
    options.stop = &stop_;
    options.handleSignals = false;
    if (options.stopAfterSeconds <= 0) options.stopAfterSeconds = 300;
    options.listening = [this](int p) { port_ = p; };
    thread_ = std::thread([this, options] { code_ = hollowmere::Serve(options, out_, err_); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (port_ == 0 && code_ == -1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (port_ == 0) {
      Stop();
      throw std::runtime_error("the server did not start: " + err_.str());
    }
  }
  ~ServeThread() { Stop(); }
  ServeThread(const ServeThread&) = delete;
  ServeThread& operator=(const ServeThread&) = delete;

  // Its exit code.
  int Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return code_;
  }
  int Port() const { return port_; }
  // What it printed; read once stopped.
  std::string Out() const { return out_.str(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> port_{0};
  std::atomic<int> code_{-1};
  std::ostringstream out_, err_;
  std::thread thread_;
};

}  // namespace hmtest
