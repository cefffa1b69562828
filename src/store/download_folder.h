// The folders downloads are written to: "orvel-tarnik" and "orvel-update" in the
// temporary directory. Those names are fixed and the temporary directory is shared with
// every local user, so a folder of that name is used only when it is a real folder of
// ours that nobody else may write to; otherwise the download goes to a private folder.
#pragma once

#include <string>
#include <string_view>

#include "orvel/base/result.h"
#include "orvel/base/unique_fd.h"

namespace orvel::store {

inline constexpr std::string_view kStoreFolderName = "orvel-tarnik";
inline constexpr std::string_view kUpdateFolderName = "orvel-update";

// TMPDIR when it is an absolute path, else "/tmp".
std::string temp_dir();

struct DownloadFolder {
  std::string path;
  base::UniqueFd fd;
};

// The download folder `name`, made when missing (parents included, mode 0700). The
// folder in the temporary directory when it is safe; else the folder of that name under
// XDG_RUNTIME_DIR when that one is; else a private folder made for this process in the
// temporary directory.
ov::Result<DownloadFolder> open_download_folder(std::string_view name);

// Whether `path` lies inside one of the download folders (as written, or once links are
// resolved), private ones included.
bool inside_download_folders(std::string_view path);

}  // namespace orvel::store
