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

class Engine;

class UrlOpener {
 public:
  explicit UrlOpener(Engine& engine) : engine_(engine) {}
  // The engine's one opener, made on first use.
  static UrlOpener& Of(Engine& engine);
  ~UrlOpener();
  UrlOpener(const UrlOpener&) = delete;
  UrlOpener& operator=(const UrlOpener&) = delete;

  // Started as `program -- <address>`, without a shell: the address is one argument
  // and cannot become an option or a command. Empty: nothing is started.
  void SetProgram(std::string program) { program_ = std::move(program); }

  // True when the address was accepted. A refusal is an error in the engine's log.
  [[nodiscard]] bool Open(std::string_view url);
  // Told of each accepted address; whoever assembles the engine points it at the kit trace.
  std::function<void(std::string_view)> trace;

  // Every accepted address, in order.
  const std::vector<std::string>& Opened() const { return opened_; }

 private:
  void Reap();
  Engine& engine_;
  std::string program_;
  std::vector<std::string> opened_;
  std::vector<int> children_;
};

}  // namespace hm
