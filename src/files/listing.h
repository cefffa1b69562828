// fm_list and fm_props: the entries of one folder, and one path's entry with a summary of
// what a folder holds.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "orvel/base/result.h"

namespace orvel::files {

struct FolderSummary {
  uint64_t bytes = 0;  // saturates instead of wrapping
  uint64_t dirs = 0;
  uint64_t files = 0;
};

inline constexpr uint64_t kSummaryEntryLimit = 400'000;

// The listing reply: {entries, parent, path}.
ov::Result<nlohmann::json> list_folder(const std::string& path);

// Counts what lies below the folder `path` (a link at `path` is followed), examining at
// most `limit` entries; folders that cannot be listed are skipped. Fails with the
// system's text when a folder could not be listed for want of descriptors or memory.
ov::Result<FolderSummary> summarise_folder(const std::string& path, uint64_t limit = kSummaryEntryLimit);

// The entry of `path`, with `contains` when it is a folder; "not found" when its own
// metadata cannot be read.
ov::Result<nlohmann::json> path_properties(const std::string& path);

}  // namespace orvel::files
