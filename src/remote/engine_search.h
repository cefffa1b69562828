// Where the remote-desktop engine program is looked for.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orvel::remote {

inline constexpr std::string_view kEngineNotInstalledError = "engine not installed";

// The places the engine may be, in order: "engine/orvelremotedesktop" in the folder of
// `executable` (left out when there is none), then the system's install folders.
std::vector<std::filesystem::path> engine_candidates(const std::optional<std::filesystem::path>& executable);

// The running program's own path, when the system tells it.
std::optional<std::filesystem::path> running_executable();

// The first candidate that is a regular file, symbolic links followed: a folder in its
// place or a dangling link is passed over.
std::optional<std::filesystem::path> find_engine(const std::vector<std::filesystem::path>& candidates);

}  // namespace orvel::remote
