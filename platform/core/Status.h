// "Ok, or why not" (`Status`) and "a value, or why not" (`Result<T>`): what a step
// that may fail returns. A failure carries its reason in words, for a message or the
// log; the compiler warns when a caller drops one.
#pragma once

#include <optional>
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

// A value, or why there is none. `return value;` and `return Status::Fail("why");`
// both make one; reading the value of a failure is a failed check.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Status failure) : failure_(std::move(failure)) {
    HM_CHECK(!failure_.Ok(), "a result without a value says why");
  }
  static Result Fail(std::string why) { return Result(Status::Fail(std::move(why))); }

  bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return Ok(); }
  // Empty when ok.
  const std::string& Why() const { return failure_.Why(); }
  // The failure alone: ok when there is a value.
  const Status& GetStatus() const { return failure_; }

  T& Value() & { return *Checked(); }
  const T& Value() const& { return *Checked(); }
  T&& Value() && { return std::move(*Checked()); }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }
  T&& operator*() && { return std::move(*this).Value(); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }

  // The same failure with `where` leading its reason; a value stays as it is.
  Result Within(std::string_view where) && {
    if (Ok()) return std::move(*this);
    return failure_.Within(where);
  }

 private:
  std::optional<T>& Checked() {
    HM_CHECK(value_.has_value(), "the value of a failed result is not read");
    return value_;
  }
  const std::optional<T>& Checked() const {
    HM_CHECK(value_.has_value(), "the value of a failed result is not read");
    return value_;
  }

  std::optional<T> value_;
  Status failure_;
};

}  // namespace hm
