// What the engine accepts as a remote-desktop password.
#pragma once

#include <string_view>

namespace orvel::remote {

// At least 8 characters, at most 128 bytes of UTF-8, no quote of either kind and no
// control character (U+0000 to U+001F, U+007F): a NUL would cut the engine's argument
// short and a line break could reach its configuration.
bool password_acceptable(std::string_view password);

}  // namespace orvel::remote
