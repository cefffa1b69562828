#include "remote/engine_search.h"

#include <sys/stat.h>

#include <system_error>

namespace orvel::remote {

namespace fs = std::filesystem;

std::vector<fs::path> engine_candidates(const std::optional<fs::path>& executable) {
  std::vector<fs::path> candidates;
  if (executable && executable->has_parent_path())
    candidates.push_back(executable->parent_path() / "engine" / "orvelremotedesktop");
  candidates.emplace_back("/opt/orvel-remote-desktop/orvelremotedesktop");
  candidates.emplace_back("/usr/bin/orvelremotedesktop");
  return candidates;
}

std::optional<fs::path> running_executable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error || !path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<fs::path> find_engine(const std::vector<fs::path>& candidates) {
  for (const fs::path& candidate : candidates) {
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return candidate;
  }
  return std::nullopt;
}

}  // namespace orvel::remote
