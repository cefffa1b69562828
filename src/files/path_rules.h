// How a path splits into components, and what follows from that: its file name, parent,
// extension and stem, joining, replacing the file name, and comparing paths component by
// component. Paths are bytes; nothing here touches the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::files {

struct PathComponent {
  enum class Kind { Root, CurDir, ParentDir, Normal };
  Kind kind;
  std::string_view text;
  size_t end;  // offset just past the component in the path
  bool operator==(const PathComponent& other) const { return kind == other.kind && text == other.text; }
};

// Components are separated by runs of "/"; a leading "/" is the root; "." is dropped
// unless it is the first component of a relative path; ".." stays; a trailing "/" adds
// nothing.
std::vector<PathComponent> path_components(std::string_view path);

// The last component when it is an ordinary name; none for "", "/", "." and "..".
std::optional<std::string_view> file_name(std::string_view path);
// The path without its last component; none for "" and "/".
std::optional<std::string_view> parent_path(std::string_view path);
// The text after the last "." of a file name; none for "..", for a name without "." and
// for one with nothing before its last ".".
std::optional<std::string_view> extension(std::string_view name);
// The name without its last "." and extension; the whole name when it has none.
std::string_view stem(std::string_view name);

// `base` and `tail` with one "/" between them; an absolute `tail` replaces `base`.
std::string join_path(std::string_view base, std::string_view tail);
// The path with its file name replaced by `name`, or `name` joined on when it has none.
std::string with_file_name(std::string_view path, std::string_view name);

bool paths_equal(std::string_view a, std::string_view b);
// Whether `path`'s components begin with all of `prefix`'s.
bool path_starts_with(std::string_view path, std::string_view prefix);

}  // namespace orvel::files
