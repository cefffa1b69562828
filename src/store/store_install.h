// The store installer: a finished store download becomes an installed program, an
// AppImage in ~/Applications or a Debian package installed by apt-get under pkexec.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "orvel/base/result.h"
#include "store/slots.h"

namespace orvel::store {

inline constexpr std::string_view kNoHome = "no home";
inline constexpr std::string_view kBadName = "bad name";
inline constexpr std::string_view kUnknownPackageKind = "unknown package kind";

struct InstallOutcome {
  int32_t exit = 0;                 // 0: installed
  std::optional<std::string> path;  // the installed AppImage
};

nlohmann::json outcome_json(const InstallOutcome& outcome);

// A download taken out of the store slot: moved, under the slot's lock, into a folder of
// its own next to it, so a new begin of the same name cannot touch it during the install.
class TakenDownload {
 public:
  TakenDownload(std::string original, std::string folder, std::string path)
      : m_original(std::move(original)), m_folder(std::move(folder)), m_path(std::move(path)) {}
  TakenDownload(TakenDownload&&) = default;
  TakenDownload& operator=(TakenDownload&&) = default;

  const std::string& path() const { return m_path; }
  // Deletes the download.
  void remove() const;
  // Moves the download back where it was downloaded, unless something new lies there now;
  // for the steps after which the download stays on disk.
  void put_back() const;

 private:
  std::string m_original;
  std::string m_folder;
  std::string m_path;
};

// Takes the download out of the slot and checks that it is complete: still the file the
// begin made, not empty, as long as the bytes received, which match a non-zero announced
// size. An incomplete one is deleted ("incomplete download").
ov::Result<TakenDownload> take_store_download(StoreDownloadSlot& slot, const std::optional<std::string>& path_key);

// Installs a taken download, chosen by its name's ending or `kind` ("appimage" in any case
// makes it an AppImage). Blocks until the installer is done: run it on the blocking pool.
ov::Result<InstallOutcome> install_package(const TakenDownload& download, std::string_view kind);

}  // namespace orvel::store
