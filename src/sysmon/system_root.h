// Where the system monitor reads the computer: the folders /proc, /sys, /etc and /dev
// under one root, the real one by default, so that tests can point the readers at a small
// fixture tree instead.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::sysmon {

class SystemRoot {
 public:
  // The computer's own root.
  SystemRoot() = default;
  // A tree that stands for it; `prefix` is a folder path without a final "/".
  explicit SystemRoot(std::string prefix) : m_prefix(std::move(prefix)) {}

  // `absolute` (beginning with "/") under this root.
  std::string path(std::string_view absolute) const { return m_prefix + std::string(absolute); }
  // A path under this root as the computer would name it; nothing when it lies outside.
  std::optional<std::string> strip(std::string_view path) const;
  bool is_real() const { return m_prefix.empty(); }

 private:
  std::string m_prefix;
};

// The first `cap` bytes of the regular file at `path`; nothing when it cannot be read.
// FIFOs and devices are refused without being read.
std::optional<std::string> read_small(const std::string& path, size_t cap = 64 * 1024);

struct DirEntry {
  std::string name;
  enum class Kind { File, Directory, Link, Other, Unknown } kind = Kind::Unknown;
};

// The entries of a folder in the order the folder lists them, without "." and "..";
// nothing when it cannot be listed. An entry that cannot be read ends the listing early.
std::optional<std::vector<DirEntry>> list_dir(const std::string& path);

// Whether `path` can be examined, links followed.
bool can_stat(const std::string& path);

// The canonical form of `path` (every link followed); nothing when it cannot be resolved.
std::optional<std::string> canonical_path(const std::string& path);

// The target of the link at `path`, as bytes; nothing when it is no link or unreadable.
std::optional<std::string> link_target(const std::string& path);

}  // namespace orvel::sysmon
