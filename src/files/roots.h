// fm_roots: the home folder and the user's standard folders, the root, and the drives
// mounted below the usual mount places.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvel::files {

// The folder the user-folder file names for `key` ("XDG_MUSIC_DIR"): the value of the
// first line that sets exactly that key, unquoted, with "$HOME" replaced. None when no
// line sets it or its value comes out empty.
std::optional<std::string> user_dir_value(std::string_view file_text, std::string_view key, std::string_view home);

// The reply from the three sources; `mounts` none when the table cannot be read.
nlohmann::json roots_reply(const std::string& home, std::string_view user_dirs, std::optional<std::string_view> mounts);

// The reply from this process's HOME, its user-folder file and /proc/mounts.
nlohmann::json fm_roots();

}  // namespace orvel::files
