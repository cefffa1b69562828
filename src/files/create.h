// Creating, renaming and opening single entries. Creating never replaces what exists: a
// taken name gets the next free number, " (2)", " (3)", ... up to 9999, and the free
// name is claimed by the create itself, so a name that appears meanwhile is never
// written over.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "orvel/base/result.h"
#include "orvel/base/sys.h"

namespace orvel::files {

inline constexpr int kLastNumber = 9999;

// The path with its file name numbered: "report (2).txt", "archive.tar (2).gz".
std::string numbered_name(const std::string& path, int number);

// Tries `create` on the path, then on its numbered names while it fails with EEXIST.
// A path without a file name is tried once, as it is. Gives the path created, or the
// first other error (EEXIST when every number is taken).
base::sys::Result<std::string> create_unique(const std::string& path,
                                             const std::function<base::sys::Status(const std::string&)>& create);

// The folder and every missing folder above it; existing folders are fine.
ov::Status create_folders(const std::string& path);

ov::Result<nlohmann::json> new_file(const std::string& path);
ov::Result<nlohmann::json> make_folder(const std::string& path);
ov::Result<nlohmann::json> rename_entry(const std::string& path, const std::string& name);
// Hands the path to the desktop's default application through xdg-open.
ov::Result<nlohmann::json> open_with_desktop(const std::string& path);

}  // namespace orvel::files
