// The default window icon: the 32 x 32 terminal icon as ready RGBA pixels.
#pragma once

#include <cstdint>
#include <span>

namespace orvel::config {

inline constexpr int kWindowIconSize = 32;
inline constexpr std::size_t kWindowIconBytes = 32 * 32 * 4;

// Red, green, blue, alpha; rows from the top, pixels from the left. Static data.
std::span<const uint8_t, kWindowIconBytes> builtin_window_icon();

}  // namespace orvel::config
