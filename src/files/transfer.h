// fm_copy and fm_move: lists of entries into a folder, each under a free name.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvel/base/result.h"

namespace orvel::files {

ov::Result<nlohmann::json> copy_entries(const std::vector<std::string>& sources, const std::string& dest);
// One rename where the system allows it; between drives a copy that keeps links, then
// the source into the trash (checked to be possible before anything is copied).
ov::Result<nlohmann::json> move_entries(const std::vector<std::string>& sources, const std::string& dest);

}  // namespace orvel::files
