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

void CheckFailed(std::string_view condition, std::string_view message, std::source_location where) {
  const CheckFailure failure{condition, message, where};
  if (const CheckHandler& handler = Handler()) handler(failure);
  // Also reached when a handler returns: a broken guarantee must never be walked past.
  std::fprintf(stderr, "%s:%u: check failed: %.*s (%.*s)\n", where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<int>(message.size()), message.data(),
               static_cast<int>(condition.size()), condition.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace hm
