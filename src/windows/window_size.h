// Window sizes that pages ask for: a default for a side not given, then bounds, then
// whole logical units.
#pragma once

#include <optional>

namespace orvel::windows {

struct LogicalSize {
  double width = 0, height = 0;
};

struct SizeRule {
  double default_width, default_height;
  double min_width, max_width;
  double min_height, max_height;
};

// `orvel_window_ctl` "size" and the panel windows of `orvel_open_window`.
inline constexpr SizeRule kWindowCtlSize{1280, 800, 320, 7680, 240, 4320};
inline constexpr SizeRule kPanelWindowSize{1280, 800, 480, 7680, 360, 4320};

// Each side taken on its own: its default when not given, raised to the lower bound,
// then lowered to the upper one, then rounded to a whole unit.
LogicalSize held_size(const SizeRule& rule, std::optional<double> width, std::optional<double> height);

}  // namespace orvel::windows
