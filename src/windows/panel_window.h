// The panel windows that `orvel_open_window` opens: their label, size, title and the
// page scripts they carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvel/base/address.h"
#include "ov/window.h"

namespace orvel::windows {

inline constexpr std::string_view kDefaultPanelLabel = "orvel-game";
inline constexpr size_t kPanelLabelMax = 48;
// The product name in Persian script: a panel window's title when the page gives none.
inline constexpr std::string_view kPersianProductName = "\u0627\u0648\u0631\u0648\u0644";

// The ASCII letters, digits, "-" and "_" of `given`, the first 48 of them; the default
// label when nothing is left or nothing was given.
std::string panel_label(const std::optional<std::string>& given);

// The given title, the empty one too; the Persian product name when none was given.
std::string default_window_title(std::optional<std::string> title);

struct PanelRequest {
  base::Address page;  // checked and normalised
  std::string label;
  std::optional<double> width, height;
  std::optional<std::string> title;
};

// The window to build: the normalised page, its size, title and, in its top frame only,
// the start address of this build followed by the page scripts.
ov::WindowSpec panel_window_spec(const PanelRequest& request, std::string_view start_address);

}  // namespace orvel::windows
