/*
 * Accepts or refuses a web address, records each accepted one and, if a program is set, starts it
 * on that address. Open does not wait for the program: its process id goes into children_, and
 * Reap collects the ended ones before the next start and when the opener is destroyed.
 */
#include "web/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/Engine.h"
#include "web/WebClient.h"

extern char** environ;

namespace hm {

UrlOpener& UrlOpener::Of(Engine& engine) {
  return engine.Scoped<UrlOpener>([](Engine& e) { return std::make_unique<UrlOpener>(e); });
}

UrlOpener::~UrlOpener() { Reap(); }

void UrlOpener::Reap() {
  // waitpid gives 0 only while the child still runs; its pid or an error both mean there is
  // nothing left to wait for.
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [](int pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                  children_.end());
}

bool UrlOpener::Open(std::string_view url) {
  Log& log = engine_.GetLog();
  if (const Status address = CheckWebAddress(url); !address) {
    // The address comes from a downloaded catalogue: it is not trusted.
    std::string shown(url.substr(0, 200));
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    log.Error("refused to open \"" + shown + "\": " + address.Why());
    return false;
  }
  opened_.emplace_back(url);
  if (trace) trace(url);
  if (program_.empty()) return true;
  Reap();
  std::string program = program_, dashes = "--", address(url);
  char* argv[] = {program.data(), dashes.data(), address.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    log.Error("cannot start " + program_ + " to open " + address + ": " + std::strerror(rc));
    // Still true: the address itself was accepted.
    return true;
  }
  children_.push_back(pid);
  return true;
}

}  // namespace hm
