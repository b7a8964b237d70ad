// While alive, a failed HM_CHECK throws CheckThrown instead of ending the process, so a
// test can expect a broken guarantee. One per test, on the stack.
#pragma once

#include <stdexcept>
#include <string>

#include "core/Check.h"

namespace hm::test {

struct CheckThrown : std::logic_error {
  std::string condition;
  explicit CheckThrown(const CheckFailure& f)
      : std::logic_error(std::string(f.message)), condition(f.condition) {}
};

class ThrowingChecks {
 public:
  ThrowingChecks() : previous_(SetCheckHandler([](const CheckFailure& f) { throw CheckThrown(f); })) {}
  ~ThrowingChecks() { SetCheckHandler(std::move(previous_)); }
  ThrowingChecks(const ThrowingChecks&) = delete;
  ThrowingChecks& operator=(const ThrowingChecks&) = delete;

 private:
  CheckHandler previous_;
};

}  // namespace hm::test
