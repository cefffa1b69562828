/*
 * Turns the metadata of one entry into the record the page gets and listings sort by. The entry is
 * looked at without following links, then once more through the link if it is one, and the rest is
 * worked out from the path's bytes. Text fields are made valid UTF-8 on the way, so they may
 * differ from the name on disk.
 */
#include "files/file_entry.h"

#include "files/fs_calls.h"
#include "files/path_rules.h"
#include "files/text_case.h"
#include "orvel/base/utf8.h"

namespace orvel::files {

uint64_t unix_seconds_or_zero(int64_t seconds) { return seconds < 0 ? 0 : static_cast<uint64_t>(seconds); }

std::optional<FileEntry> file_entry_at(int dir_fd, const char* name, std::string_view path) {
  const auto own = stat_at(dir_fd, name, Follow::No, kEntryMask);
  if (!own) return std::nullopt;
  FileEntry entry;
  entry.link = S_ISLNK(own->stx_mode);
  const auto target = entry.link ? stat_at(dir_fd, name, Follow::Yes, kEntryMask) : own;
  // A link whose target cannot be read, such as a dangling one, falls back to the link's own
  // metadata.
  const struct statx* shown = target ? &*target : &*own;

  entry.dir = S_ISDIR(shown->stx_mode);
  entry.size = entry.dir ? 0 : shown->stx_size;
  // A file system may not supply a time. The returned mask tells whether the field was filled, and
  // 0 is given when it was not.
  entry.modified = (shown->stx_mask & STATX_MTIME) ? unix_seconds_or_zero(shown->stx_mtime.tv_sec) : 0;
  entry.created = (shown->stx_mask & STATX_BTIME) ? unix_seconds_or_zero(shown->stx_btime.tv_sec) : 0;
  // Goes by the permission bits alone, not by who is asking: 0444 & 0222 is 0, so read-only, while
  // 0644 leaves 0200.
  entry.readonly = (shown->stx_mode & 0222) == 0;

  entry.path = base::lossy_utf8(path);
  if (const auto file = file_name(path)) {
    entry.name = base::lossy_utf8(*file);
    entry.hidden = file->starts_with('.');
    if (const auto ext = extension(*file)) entry.ext = lower_text(base::lossy_utf8(*ext));
  } else {
    entry.name = entry.path;
  }
  entry.sort_key = lower_text(entry.name);
  return entry;
}

std::optional<FileEntry> file_entry_info(const std::string& path) {
  return file_entry_at(AT_FDCWD, path.c_str(), path);
}

nlohmann::json to_json(const FileEntry& entry) {
  // Keys in byte order, appended at the end of the map one after another.
  nlohmann::json out = nlohmann::json::object();
  auto& object = out.get_ref<nlohmann::json::object_t&>();
  auto put = [&object](const char* key, nlohmann::json value) {
    // The end hint makes each insert cheap only while the keys below stay sorted, so a new key
    // belongs in its sorted place.
    object.emplace_hint(object.end(), key, std::move(value));
  };
  put("created", entry.created);
  put("dir", entry.dir);
  put("ext", entry.ext);
  put("hidden", entry.hidden);
  put("link", entry.link);
  put("modified", entry.modified);
  put("name", entry.name);
  put("path", entry.path);
  put("readonly", entry.readonly);
  put("size", entry.size);
  return out;
}

bool fm_entry_before(const FileEntry& a, const FileEntry& b) {
  // Entries with equal keys compare false both ways, which leaves their order to the sort used.
  if (a.dir != b.dir) return a.dir;
  return a.sort_key < b.sort_key;
}

}  // namespace orvel::files
