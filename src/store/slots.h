// The two download slots, each its own managed state: store downloads and the shell's own
// update.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "store/download_folder.h"
#include "store/download_slot.h"

namespace orvel {

struct StoreDownloadSlot : store::DownloadSlot {
  StoreDownloadSlot() : DownloadSlot(store::kStoreFolderName) {}
};

struct UpdateDownloadSlot : store::DownloadSlot {
  UpdateDownloadSlot() : DownloadSlot(store::kUpdateFolderName) {}

  // The update whose installer has been started and whose exit is due: its path as the
  // page was given it.
  std::mutex exit_mutex;
  std::optional<std::string> exit_pending;
};

}  // namespace orvel
