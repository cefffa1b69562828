// The description of one file-system entry as the page sees it, and the order of a
// listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvel::files {

struct FileEntry {
  uint64_t created = 0;
  bool dir = false;
  std::string ext;  // lower-cased
  bool hidden = false;
  bool link = false;
  uint64_t modified = 0;
  std::string name;  // text
  std::string path;  // text
  bool readonly = false;
  uint64_t size = 0;
  // The lower-cased name, the key listings sort by.
  std::string sort_key;
};

// Whole seconds since 1970, or 0 for a time before it.
uint64_t unix_seconds_or_zero(int64_t seconds);

// Describes the entry `name` of the folder open as `dir_fd` (or AT_FDCWD with a path),
// reporting it under `path` (bytes). None when the entry's own metadata cannot be read.
// A link is described by its target when the target can be read.
std::optional<FileEntry> file_entry_at(int dir_fd, const char* name, std::string_view path);
std::optional<FileEntry> file_entry_info(const std::string& path);

nlohmann::json to_json(const FileEntry& entry);

// Folders first, then by lower-cased name, byte by byte.
bool fm_entry_before(const FileEntry& a, const FileEntry& b);

}  // namespace orvel::files
