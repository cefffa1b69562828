// fm_search: entries below a folder whose names contain a text, ignoring case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "orvel/base/result.h"

namespace orvel::files {

inline constexpr uint64_t kSearchEntryLimit = 300'000;
inline constexpr size_t kDefaultSearchHits = 500;

// Depth-first below `root`, never into linked folders, examining at most `entry_limit`
// entries and describing at most `limit` hits. The reply: {complete, entries}.
ov::Result<nlohmann::json> search_folder(const std::string& root, const std::string& query, size_t limit,
                                         uint64_t entry_limit = kSearchEntryLimit);

}  // namespace orvel::files
