#include "store/downloads.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "orvel/base/log.h"
#include "orvel/base/utf8.h"
#include "store/chunk_codec.h"
#include "store/download_folder.h"

namespace orvel::store {

ov::Status check_path_key(const DownloadRecord& record, const std::optional<std::string>& path_key) {
  if (path_key && record.path && base::lossy_utf8(*record.path) != *path_key)
    return ov::fail(std::string(kDownloadReplaced));
  return {};
}

ov::Result<std::string> begin_download(DownloadSlot& slot, std::string_view filename, std::optional<uint64_t> total) {
  OV_TRY(name, installer_file_name(filename));
  OV_TRY(folder, open_download_folder(slot.folder_name()));
  // A fresh file every time: whatever had the name (an earlier download, or anything
  // planted there) is unlinked, never truncated or followed.
  if (auto gone = base::sys::unlink_at(folder.fd.get(), name.c_str()); !gone && gone.error().code != ENOENT)
    return ov::fail(gone.error());
  OV_TRY(file, open_nofollow(folder.fd.get(), name, O_WRONLY | O_CREAT | O_EXCL, 0666));
  OV_TRY(made, identity_of(file.get()));
  file.reset();
  std::string path = folder.path + "/" + name;
  OV_TRY(guard, slot.lock());
  DownloadRecord& record = *guard;
  std::vector<ReplacedDownload> replaced = std::move(record.replaced);
  // A download of the same name lost its file to the unlink above.
  std::erase_if(replaced, [&](const ReplacedDownload& r) { return r.path == path; });
  if (record.path && *record.path != path) replaced.push_back({*record.path, record.file});
  if (replaced.size() > kReplacedRemembered) replaced.erase(replaced.begin());
  record = DownloadRecord{path, 0, total.value_or(0), made, std::move(replaced)};
  return base::lossy_utf8(path);
}

ov::Result<ChunkCount> append_chunk(DownloadSlot& slot, std::string_view data,
                                    const std::optional<std::string>& path_key) {
  OV_TRY(bytes, decode_base64_chunk(data));
  OV_TRY(guard, slot.lock());
  DownloadRecord& record = *guard;
  OV_TRY_STATUS(check_path_key(record, path_key));
  if (!record.path) return ov::fail(std::string(kNoDownload));
  OV_TRY(file, open_nofollow(AT_FDCWD, *record.path, O_WRONLY | O_APPEND));
  OV_TRY(st, base::sys::stat_fd(file.get()));
  OV_TRY(id, identity_of(file.get()));
  // Where the file system keeps no birth time, a file made anew at the path may get the
  // same inode: one of another length than what was appended is not ours all the same.
  if (!S_ISREG(st.st_mode) || id != record.file || static_cast<uint64_t>(st.st_size) != record.received)
    return ov::fail(std::string(kDownloadReplaced));
  if (auto written = base::sys::write_all(file.get(), bytes); !written) {
    // No part of a piece stays behind: the next attempt starts where this one did.
    base::log_failure(base::sys::truncate_fd(file.get(), st.st_size), "store", "a failed piece stays in the download");
    return ov::fail(written.error());
  }
  record.received += bytes.size();
  return ChunkCount{record.received, record.expected};
}

void remove_if_made(const std::string& path, const FileIdentity& made) {
  auto file = open_nofollow(AT_FDCWD, path, O_RDONLY);
  if (!file) return;
  auto id = identity_of(file->get());
  // A failure to remove is no failure of the caller's: the file just stays.
  if (id && *id == made) ov::ignore(base::sys::unlink_at(AT_FDCWD, path.c_str()), "the file just stays");
}

ov::Status cancel_download(DownloadSlot& slot, const std::optional<std::string>& path_key) {
  OV_TRY(guard, slot.lock());
  DownloadRecord& record = *guard;
  if (path_key && (!record.path || base::lossy_utf8(*record.path) != *path_key)) {
    // The caller's download was replaced by a later begin: its own file goes, the
    // slot's current download is left as it is.
    const auto mine = std::ranges::find_if(
        record.replaced, [&](const ReplacedDownload& r) { return base::lossy_utf8(r.path) == *path_key; });
    if (mine != record.replaced.end()) {
      remove_if_made(mine->path, mine->file);
      record.replaced.erase(mine);
      return {};
    }
  }
  OV_TRY_STATUS(check_path_key(record, path_key));
  if (record.path) remove_if_made(*record.path, record.file);
  record = DownloadRecord{.replaced = std::move(record.replaced)};
  return {};
}

int32_t progress_percent(uint64_t received, uint64_t expected) {
  if (expected == 0) return -1;
  const double percent = std::round(static_cast<double>(received) / static_cast<double>(expected) * 100.0);
  return percent >= 100.0 ? 100 : static_cast<int32_t>(percent);
}

std::optional<FinishedFile> open_finished(const std::string& path, const FileIdentity& made) {
  auto file = open_nofollow(AT_FDCWD, path, O_RDONLY);
  if (!file) return std::nullopt;
  auto st = base::sys::stat_fd(file->get());
  auto id = identity_of(file->get());
  if (!st || !id || !S_ISREG(st->st_mode) || *id != made) return std::nullopt;
  return FinishedFile{std::move(*file), static_cast<uint64_t>(st->st_size)};
}

bool holds_other_file(const std::string& path, const FileIdentity& made) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return true;
  auto file = open_nofollow(AT_FDCWD, path, O_RDONLY);
  if (!file) return false;
  auto id = identity_of(file->get());
  return id && *id != made;
}

}  // namespace orvel::store
