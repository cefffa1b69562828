// A session's page events written as JSON text, the way the page reads them: keys in
// byte order, text escaped as JSON requires and nothing more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvel::terminal {

// {"data":…,"id":…}; `text` must be valid UTF-8 (the reader's text always is).
std::string pty_data_json(uint32_t id, std::string_view text);
// {"id":…}
std::string pty_exit_json(uint32_t id);

}  // namespace orvel::terminal
