#include "core/Check.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace hm {
namespace {

CheckHandler& Handler() {
  static CheckHandler handler;
  return handler;
}

}  // namespace

CheckHandler SetCheckHandler(CheckHandler handler) { return std::exchange(Handler(), std::move(handler)); }

void CheckFailed(std::string_view condition, std::string_view message, const char* file, int line) {
  const CheckFailure failure{condition, message, file, line};
  if (const CheckHandler& handler = Handler()) handler(failure);
  // Also reached when a handler returns: a broken guarantee must never be walked past.
  std::fprintf(stderr, "%s:%d: check failed: %.*s (%.*s)\n", file, line, static_cast<int>(message.size()), message.data(),
               static_cast<int>(condition.size()), condition.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace hm
