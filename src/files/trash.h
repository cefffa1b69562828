// The desktop trash, through GIO: it writes the trash record, handles name clashes and
// the rules for trash folders on other drives.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvel/base/result.h"

namespace orvel::files {

// The start of every failed trash step's text.
inline constexpr std::string_view kTrashErrorPrefix = "Error during a `trash` operation: ";

// Puts the entry at `path` (the entry itself, never a link's target) into the trash. The
// path must have a file name; its folder is resolved on disk first, so "a/b/.." can
// never stand for "a". Fails with the trash text.
ov::Status trash_entry(const std::string& path);

// Whether the trash can take the entry at `path`; fails with the trash text when not.
ov::Status check_trashable(const std::string& path);

// fm_trash: every path checked first, then trashed in order; {done}.
ov::Result<nlohmann::json> trash_paths(const std::vector<std::string>& paths);

}  // namespace orvel::files
