#pragma once

#include <string_view>

namespace orvel {

// The page scripts injected into the main window and panel windows, joined in order.
std::string_view page_init_script();

}  // namespace orvel
