// "Ok, or why not": what a step that may fail returns when it has nothing else to
// give back. A failure carries its reason in words, for a message or the log; the
// compiler warns when a caller drops one.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/Check.h"

namespace hm {

class [[nodiscard]] Status {
 public:
  Status() = default;  // ok
  static Status Fail(std::string why) {
    HM_CHECK(!why.empty(), "a failure says why");
    Status s;
    s.why_ = std::move(why);
    return s;
  }

  bool Ok() const { return why_.empty(); }
  explicit operator bool() const { return Ok(); }
  // Empty when ok.
  const std::string& Why() const { return why_; }

  // The same failure with `where` leading its reason ("entry 2: ..."); ok stays ok.
  Status Within(std::string_view where) const {
    return Ok() ? Status() : Fail(std::string(where) + ": " + why_);
  }

 private:
  std::string why_;
};

}  // namespace hm
