// An always-on check for what must never happen (a broken guarantee of the code, not bad
// data): unlike assert it stays in every build. The handler is process-wide; tests swap it
// for one that throws so that a broken guarantee shows up as a failure they can expect.
#pragma once

#include <functional>
#include <string_view>

namespace hm {

struct CheckFailure {
  std::string_view condition;  // the checked expression as written
  std::string_view message;
  const char* file;
  int line;
};

// Called when a check fails; must not return (throw or end the process). The default
// prints the failure to standard error and aborts.
using CheckHandler = std::function<void(const CheckFailure&)>;

// Installs `handler` (an empty one restores the default) and returns the previous one.
CheckHandler SetCheckHandler(CheckHandler handler);

[[noreturn]] void CheckFailed(std::string_view condition, std::string_view message, const char* file,
                              int line);

}  // namespace hm

// HM_CHECK(condition, "what was guaranteed"): the condition is evaluated exactly once.
#define HM_CHECK(condition, message) \
  ((condition) ? static_cast<void>(0) : ::hm::CheckFailed(#condition, (message), __FILE__, __LINE__))
