// Failures are values: a Result carries the value or the error text that reaches the page.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ov {

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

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
