// The shell's own update: the finished download in the update slot is started as the new
// version's installer, and the shell exits 0.9 s later so that it can be replaced.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/base/result.h"
#include "store/slots.h"

namespace orvel::store {

inline constexpr std::string_view kSizeMismatch = "size mismatch";
inline constexpr std::string_view kFailedToStart = "Failed to start installer: ";
inline constexpr std::chrono::milliseconds kExitDelay{900};

// What starting the update means for a file: the program, its arguments, and whether the
// file is made executable first.
struct UpdateStart {
  std::string program;
  std::vector<std::string> args;
  bool make_executable = false;
};

// By the file name's ending, lower-cased: ".exe" and ".msi" run silently, ".appimage" runs
// as it is, anything else goes to the desktop's opener.
UpdateStart update_start_for(const std::string& path);

// Checks the update slot's download, starts its installer and arranges `exit_app` to run
// 0.9 s later, on a thread of its own. An installer that fails within that time cancels
// the exit. While an exit is due, a second call answers the same path and starts nothing.
// Returns the download's path as text.
ov::Result<std::string> install_update(const std::shared_ptr<UpdateDownloadSlot>& slot,
                                       const std::optional<std::string>& path_key, std::function<void()> exit_app);

}  // namespace orvel::store
