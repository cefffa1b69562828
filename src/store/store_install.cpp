#include "store/store_install.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "orvel/base/ascii.h"
#include "orvel/base/env.h"
#include "orvel/base/process.h"
#include "orvel/base/utf8.h"
#include "store/downloads.h"
#include "store/file_ops.h"

namespace orvel::store {
namespace {

// apt-get holds the system's package lock: a second one at the same time would only fail.
std::mutex& apt_mutex() {
  static std::mutex mutex;
  return mutex;
}

bool is_appimage(std::string_view lower_path, std::string_view kind) {
  return lower_path.ends_with(".appimage") || base::ascii_lowered(kind) == "appimage";
}

// Writes the AppImage next to its final place and renames it there once it is whole and
// executable: a full disk never leaves half a program, a copy that is running keeps its
// own file, and a link at the target is replaced, never followed.
ov::Result<std::string> install_appimage(const TakenDownload& download) {
  auto home = base::env_text("HOME");
  if (!home) return ov::fail(std::string(kNoHome));
  const std::string folder = *home + "/Applications";
  OV_TRY_STATUS(base::sys::make_folders(folder, 0777, base::sys::InTheWay::Accept));
  const std::string name(last_component(download.path()));
  if (name.empty()) return ov::fail(std::string(kBadName));

  OV_TRY(source, open_nofollow(AT_FDCWD, download.path(), O_RDONLY));
  std::string part = folder + "/." + name + ".part-XXXXXX";
  const int fd = ::mkostemp(part.data(), O_CLOEXEC);
  if (fd < 0) return ov::fail(ov::last_os_error());
  base::UniqueFd target(fd);
  auto written = [&]() -> ov::Status {
    bool in_kernel = true;
    OV_TRY_STATUS(base::sys::copy_range(source.get(), target.get(), 0, std::nullopt, in_kernel));
    OV_TRY_STATUS(base::sys::change_mode(target.get(), 0755));
    OV_TRY_STATUS(base::sys::sync_fd(target.get()));
    OV_TRY_STATUS(base::sys::rename_at(AT_FDCWD, part.c_str(), AT_FDCWD, (folder + "/" + name).c_str()));
    return {};
  }();
  if (!written) {
    ::unlink(part.c_str());
    return ov::fail(written.error());
  }
  return folder + "/" + name;
}

}  // namespace

nlohmann::json outcome_json(const InstallOutcome& outcome) {
  nlohmann::json reply = {{"exit", outcome.exit}};
  if (outcome.path) reply["path"] = *outcome.path;
  return reply;
}

void TakenDownload::remove() const {
  ::unlink(m_path.c_str());
  ::rmdir(m_folder.c_str());
}

void TakenDownload::put_back() const {
  if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, m_original.c_str(), RENAME_NOREPLACE) == 0)
    ::rmdir(m_folder.c_str());
}

ov::Result<TakenDownload> take_store_download(StoreDownloadSlot& slot, const std::optional<std::string>& path_key) {
  std::string original;
  FileIdentity made;
  uint64_t received = 0;
  uint64_t expected = 0;
  std::optional<TakenDownload> taken;
  {
    OV_TRY(guard, slot.lock());
    DownloadRecord& record = *guard;
    OV_TRY_STATUS(check_path_key(record, path_key));
    if (!record.path) return ov::fail(std::string(kNoDownload));
    original = *std::exchange(record.path, std::nullopt);
    made = record.file;
    received = record.received;
    expected = record.expected;
    auto folder = base::sys::make_temp_folder(std::string(parent_of(original)) + "/.install-");
    if (!folder) {
      ::unlink(original.c_str());
      return ov::fail(folder.error());
    }
    const std::string path = *folder + "/" + std::string(last_component(original));
    if (auto moved = base::sys::rename_at(AT_FDCWD, original.c_str(), AT_FDCWD, path.c_str()); !moved) {
      ::unlink(original.c_str());
      ::rmdir(folder->c_str());
      return ov::fail(moved.error());
    }
    taken.emplace(original, *folder, path);
  }
  const auto file = open_finished(taken->path(), made);
  if (!file && holds_other_file(taken->path(), made)) {
    // Not the file the begin made: it is left where it was put.
    taken->put_back();
    return ov::fail(std::string(kDownloadReplaced));
  }
  if (!file || file->length == 0 || file->length != received || (expected != 0 && expected != received)) {
    taken->remove();
    return ov::fail(std::string(kIncompleteDownload));
  }
  return std::move(*taken);
}

ov::Result<InstallOutcome> install_package(const TakenDownload& download, std::string_view kind) {
  const std::string lower = base::ascii_lowered(base::lossy_utf8(download.path()));
  if (is_appimage(lower, kind)) {
    auto installed = install_appimage(download);
    if (!installed) {
      download.put_back();
      return ov::fail(installed.error());
    }
    download.remove();
    return InstallOutcome{0, base::lossy_utf8(*installed)};
  }
  if (lower.ends_with(".deb")) {
    std::lock_guard lock(apt_mutex());
    // pkexec asks the user's authorisation and runs the program it is given by its path.
    // No time-out: apt-get must never be stopped half-way through changing the system.
    base::Command command{"pkexec", {"/usr/bin/apt-get", "install", "-y", download.path()}, std::nullopt, std::nullopt};
    auto ran = base::run_and_wait(command, base::Streams::Inherit);
    if (!ran) {
      download.put_back();
      return ov::fail(ran.error());
    }
    download.remove();
    const base::ExitStatus& status = ran->status;
    return InstallOutcome{status.kind == base::ExitStatus::Kind::Exited ? status.value : -1, std::nullopt};
  }
  download.put_back();
  return ov::fail(std::string(kUnknownPackageKind));
}

}  // namespace orvel::store
