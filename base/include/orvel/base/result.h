// Failures are values: a Result carries the value or the error text that reaches the page.
// A Result cannot be dropped unread: a caller that means to go on past a failure says so
// with `ov::ignore` (or logs it with `orvel::base::log_failure`).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace ov {

template <class T>
class [[nodiscard]] Result : public std::expected<T, std::string> {
 public:
  using Base = std::expected<T, std::string>;
  using Base::Base;
  Result() = default;
  Result(Base other) : Base(std::move(other)) {}
};
using Status = Result<void>;

// Two Results compare as the expected values they are (the standard comparison would take
// the other Result for a value).
template <class T, class U>
bool operator==(const Result<T>& a, const Result<U>& b) {
  return static_cast<const typename Result<T>::Base&>(a) == static_cast<const typename Result<U>::Base&>(b);
}

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

// Goes on past a failure that nothing waits for (a Result, or the outcome of a call that
// reports failure its own way); `why` tells the reader why that is safe.
template <class T>
void ignore(const T& outcome, std::string_view why) {
  static_cast<void>(outcome);
  static_cast<void>(why);
}

// The C-locale description of an errno value followed by " (os error N)".
std::string os_error_text(int err);
// os_error_text(errno), read at the call.
std::string last_os_error();

// Unwraps a Result into `var` or returns its error from the enclosing function.
#define OV_TRY(var, expr)                                                  \
  auto var##_result_ = (expr);                                             \
  if (!var##_result_) return ::ov::fail(std::move(var##_result_.error())); \
  auto var = std::move(*var##_result_)

// Returns the error of a Status (or of any Result, its value unused) from the enclosing
// function.
#define OV_TRY_STATUS(expr) \
  if (auto ov_status_ = (expr); !ov_status_) return ::ov::fail(std::move(ov_status_.error()))

}  // namespace ov
