/*
 * Builds the reply of places and drives from the home path, the text of the user-folder file and
 * the text of the mount table. fm_roots gathers these three and roots_reply does the rest, asking
 * the disk only whether each candidate folder exists. A source that cannot be read leaves defaults
 * or fewer drives in the reply, not an error.
 */
#include "files/roots.h"

#include <sys/stat.h>

#include "files/path_rules.h"
#include "files/text_lines.h"
#include "orvel/base/env.h"
#include "orvel/base/file_reader.h"
#include "orvel/base/mount_table.h"
#include "orvel/base/nul.h"
#include "orvel/base/text.h"
#include "orvel/base/utf8.h"

namespace orvel::files {
namespace {

using nlohmann::json;

// Far above any real user-folder file or mount table; more counts as unreadable.
constexpr size_t kUserDirsCap = 1 << 20;
constexpr size_t kMountsCap = 16 << 20;

// `id` goes into the reply, `key` is looked up in the user-folder file, and `fallback` is the name
// below home that is used when the key yields nothing.
struct StandardFolder {
  std::string_view id;
  std::string_view key;
  std::string_view fallback;
};

constexpr StandardFolder kStandardFolders[] = {
    {"desktop", "XDG_DESKTOP_DIR", "Desktop"},
    {"documents", "XDG_DOCUMENTS_DIR", "Documents"},
    {"downloads", "XDG_DOWNLOAD_DIR", "Downloads"},
    {"pictures", "XDG_PICTURES_DIR", "Pictures"},
    {"music", "XDG_MUSIC_DIR", "Music"},
    {"videos", "XDG_VIDEOS_DIR", "Videos"},
};

// Inserted text is not scanned again, so a `to` that contains `from` cannot loop. `from` must not
// be empty, or `i` would never advance.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (size_t i = 0;;) {
    const size_t at = text.find(from, i);
    if (at == std::string_view::npos) {
      out += text.substr(i);
      return out;
    }
    out += text.substr(i, at - i);
    out += to;
    i = at + from.size();
  }
}

// A link to a folder counts, since stat follows it. The NUL test comes first because c_str() would
// be read only up to the NUL and a different path would be tested.
bool is_folder(const std::string& path) {
  if (!base::refuse_nul(path)) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Text that is missing, too large or not valid UTF-8 comes back empty; only `readable` tells these
// cases from a file that really is empty.
std::string read_text_or_empty(const std::string& path, size_t cap, bool& readable) {
  readable = false;
  auto read = base::read_file_bounded(path, cap);
  if (!read || read->larger || !base::is_valid_utf8(read->bytes)) return {};
  readable = true;
  return std::move(read->bytes);
}

}  // namespace

std::optional<std::string> user_dir_value(std::string_view file_text, std::string_view key, std::string_view home) {
  for (const std::string_view line : text_lines(file_text)) {
    // The key counts only when "=" follows it directly: XDG_DESKTOP_DIR_OLD= is another key.
    if (!line.starts_with(key) || line.substr(key.size(), 1) != "=") continue;
    std::string_view value = base::trim_white_space(line.substr(key.size() + 1));
    while (value.starts_with('"')) value.remove_prefix(1);
    while (value.ends_with('"')) value.remove_suffix(1);
    // With home "/home/u", the line XDG_MUSIC_DIR="$HOME/Music" resolves to /home/u/Music.
    std::string resolved = replace_all(value, "$HOME", home);
    // An empty value ends the search: a later line with the same key is not tried, and roots_reply
    // keeps its fallback.
    if (resolved.empty()) return std::nullopt;
    return resolved;
  }
  return std::nullopt;
}

json roots_reply(const std::string& home, std::string_view user_dirs, std::optional<std::string_view> mounts) {
  json places = json::array();
  places.push_back({{"id", "home"}, {"path", home}});
  for (const StandardFolder& folder : kStandardFolders) {
    std::string candidate = join_path(home, folder.fallback);
    // A named folder replaces the fallback even when it does not exist; the next test then drops
    // the entry without going back to the fallback.
    if (auto named = user_dir_value(user_dirs, folder.key, home)) candidate = std::move(*named);
    // A key set to "$HOME/" equals home component by component, so home is not listed a second
    // time.
    if (!is_folder(candidate) || paths_equal(candidate, home)) continue;
    places.push_back({{"id", folder.id}, {"path", base::lossy_utf8(candidate)}});
  }

  json drives = json::array();
  drives.push_back({{"name", "/"}, {"path", "/"}});
  if (mounts) {
    for (const base::MountEntry& mount : base::parse_mount_table(*mounts)) {
      const std::string& at = mount.mount_point;
      // Only mounts backed by a device node pass, which keeps out virtual file systems such as
      // proc and tmpfs.
      if (!mount.device.starts_with("/dev/")) continue;
      if (!at.starts_with("/media/") && !at.starts_with("/mnt/") && !at.starts_with("/run/media/")) continue;
      const auto name = file_name(at);
      drives.push_back(
          {{"name", base::lossy_utf8(name ? *name : std::string_view(at))}, {"path", base::lossy_utf8(at)}});
    }
  }
  return json{{"drives", std::move(drives)}, {"places", std::move(places)}, {"sep", "/"}};
}

json fm_roots() {
  const std::string home = base::env_text("HOME").value_or("");
  bool readable = false;
  const std::string user_dirs = read_text_or_empty(join_path(home, ".config/user-dirs.dirs"), kUserDirsCap, readable);
  const std::string mounts = read_text_or_empty("/proc/mounts", kMountsCap, readable);
  // `readable` now speaks for the mount table alone. Its earlier value may be overwritten, because
  // empty user-folder text already leads to the fallbacks.
  return roots_reply(home, user_dirs, readable ? std::optional<std::string_view>(mounts) : std::nullopt);
}

}  // namespace orvel::files
