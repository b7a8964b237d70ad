// Opens a web page for the player (a catalogue entry's button). Only http and
// https addresses are opened; anything else is refused with one error line.
// Headless, it records what was asked; with a program set (the command line's
// choice), it also starts that program. A kit, one per engine.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hm {

class Log;

class UrlOpener {
 public:
  UrlOpener() = default;
  ~UrlOpener();
  UrlOpener(const UrlOpener&) = delete;
  UrlOpener& operator=(const UrlOpener&) = delete;

  // Started as `program -- <address>`, without a shell: the address is one argument
  // and cannot become an option or a command. Empty: nothing is started.
  void SetProgram(std::string program) { program_ = std::move(program); }

  // True when the address was accepted. A refusal is written to `log` as an error.
  bool Open(std::string_view url, Log& log);

  // Every accepted address, in order.
  const std::vector<std::string>& Opened() const { return opened_; }
  // "open <address>" per accepted address.
  std::function<void(std::string_view)> trace;

 private:
  void Reap();
  std::string program_;
  std::vector<std::string> opened_;
  std::vector<int> children_;
};

}  // namespace hm
