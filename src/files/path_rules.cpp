/*
 * Splits a path into components, each a view into the caller's text with the offset where it ends,
 * and derives the other answers from that split. Comparisons go component by component, so doubled
 * or trailing slashes make no difference. Returned views are valid only while the text passed in
 * lives.
 */
#include "files/path_rules.h"

#include <algorithm>

namespace orvel::files {

std::vector<PathComponent> path_components(std::string_view path) {
  std::vector<PathComponent> out;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    out.push_back({PathComponent::Kind::Root, path.substr(0, 1), 1});
    i = 1;
  }
  // After a root this is already false, so "/./a" gives the root and "a", while "./a" keeps its
  // ".".
  bool first = out.empty();
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view text = path.substr(i, j - i);
    if (text == ".") {
      if (first) out.push_back({PathComponent::Kind::CurDir, text, j});
    } else if (text == "..") {
      out.push_back({PathComponent::Kind::ParentDir, text, j});
    } else {
      out.push_back({PathComponent::Kind::Normal, text, j});
    }
    first = false;
    i = j;
  }
  return out;
}

std::optional<std::string_view> file_name(std::string_view path) {
  const auto parts = path_components(path);
  if (parts.empty() || parts.back().kind != PathComponent::Kind::Normal) return std::nullopt;
  return parts.back().text;
}

std::optional<std::string_view> parent_path(std::string_view path) {
  const auto parts = path_components(path);
  if (parts.empty() || parts.back().kind == PathComponent::Kind::Root) return std::nullopt;
  // A lone relative component has an empty parent, not none: "a" gives "", which callers must tell
  // apart from nullopt.
  if (parts.size() == 1) return path.substr(0, 0);
  // The cut also drops the slashes in between: "/a//b/" has ends 1, 2 and 5, so its parent is
  // "/a".
  return path.substr(0, parts[parts.size() - 2].end);
}

std::optional<std::string_view> extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  const size_t dot = name.rfind('.');
  // ".profile" has no extension, while "a." has an empty one, which is not the same as none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string_view stem(std::string_view name) {
  if (!extension(name)) return name;
  return name.substr(0, name.rfind('.'));
}

std::string join_path(std::string_view base, std::string_view tail) {
  if (!tail.empty() && tail[0] == '/') return std::string(tail);
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out += tail;
  return out;
}

std::string with_file_name(std::string_view path, std::string_view name) {
  if (file_name(path)) return join_path(*parent_path(path), name);
  return join_path(path, name);
}

bool paths_equal(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

bool path_starts_with(std::string_view path, std::string_view prefix) {
  const auto whole = path_components(path);
  const auto head = path_components(prefix);
  // The size test must come first, as std::equal would otherwise read past the end of a shorter
  // `whole`. "/ab" does not start with "/a", because whole components are compared.
  return head.size() <= whole.size() && std::equal(head.begin(), head.end(), whole.begin());
}

}  // namespace orvel::files
