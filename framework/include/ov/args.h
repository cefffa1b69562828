// Reading a command's arguments by key, with the framework's error texts.
// An optional key is absent when missing or null.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/command.h"
#include "ov/result.h"

namespace ov::args {

Result<std::string> text(const CommandCall& call, std::string_view key);
Result<std::optional<std::string>> opt_text(const CommandCall& call, std::string_view key);
Result<uint16_t> u16(const CommandCall& call, std::string_view key);
Result<uint32_t> u32(const CommandCall& call, std::string_view key);
Result<std::optional<uint16_t>> opt_u16(const CommandCall& call, std::string_view key);
Result<std::optional<uint64_t>> opt_u64(const CommandCall& call, std::string_view key);
Result<std::optional<size_t>> opt_usize(const CommandCall& call, std::string_view key);
Result<std::optional<double>> opt_f64(const CommandCall& call, std::string_view key);
Result<std::optional<float>> opt_f32(const CommandCall& call, std::string_view key);
Result<std::optional<bool>> opt_bool(const CommandCall& call, std::string_view key);
Result<std::vector<std::string>> text_list(const CommandCall& call, std::string_view key);

// A required u64 of a built-in command, whose texts name the command without its set
// ("command listen missing required key handler").
Result<uint64_t> u64_named(const CommandCall& call, std::string_view command, std::string_view key);

// The error for a state type that was never registered.
std::string state_missing_error(std::string_view command, std::string_view key);

template <class T>
Result<std::shared_ptr<T>> state(const CommandCall& call, std::string_view key) {
  auto value = call.app().state<T>();
  if (!value) return fail(state_missing_error(call.name(), key));
  return value;
}

// The calling window; fails when the calling webview has no window of its own.
Result<Window> window(const CommandCall& call);

}  // namespace ov::args
