// The programs the store installed (the AppImages in ~/Applications) and starting one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvel/base/result.h"

namespace orvel::store {

inline constexpr std::string_view kNotOrvelProgram = "not a Orvel program";
inline constexpr std::string_view kNotInstalled = "not installed";

struct InstalledApp {
  std::string key;       // the file name
  std::string location;  // its full path
  std::string name;      // the file name without its trailing ".AppImage" endings
  std::string version;   // taken from the file name, or empty
};

nlohmann::json installed_app_json(const InstalledApp& app);

// The name shown for a file name: every trailing ".AppImage" (exact case) removed.
std::string display_name(std::string_view file_name);
// The version in a file name: the first run of digits and dots that holds a dot and
// begins with a digit, dots trimmed at both ends; empty when there is none.
std::string version_in(std::string_view file_name);

// Every entry of ~/Applications whose name ends in ".appimage" (any case), in the order
// the system lists them; empty when HOME is unset or the folder cannot be read.
std::vector<InstalledApp> list_installed();

// Starts one of the maker's programs by its path, with no arguments and this process's
// standard streams; the program is reaped when it ends. Refused with "not a Orvel
// program": a path that is not absolute, has a ".." component or a NUL, lies in a
// download folder, or does not name the product; "not installed" when nothing is there.
ov::Status launch_program(std::string_view path);

}  // namespace orvel::store
