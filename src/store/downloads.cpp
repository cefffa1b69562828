#include "store/downloads.h"

#include <fcntl.h>

#include <cmath>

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
  OV_TRY_STATUS(unlink_at(folder.fd.get(), name, IfMissing::Accept));
  OV_TRY(file, open_nofollow(folder.fd.get(), name, O_WRONLY | O_CREAT | O_EXCL, 0666));
  OV_TRY(made, identity_of(file.get()));
  file.reset();
  std::string path = folder.path + "/" + name;
  OV_TRY(guard, slot.lock());
  *guard = DownloadRecord{path, 0, total.value_or(0), made};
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
  OV_TRY(st, stat_fd(file.get()));
  OV_TRY(id, identity_of(file.get()));
  if (!S_ISREG(st.st_mode) || id != record.file) return ov::fail(std::string(kDownloadReplaced));
  if (auto written = write_all(file.get(), bytes); !written) {
    // No part of a piece stays behind: the next attempt starts where this one did.
    (void)truncate_fd(file.get(), st.st_size);
    return ov::fail(written.error());
  }
  record.received += bytes.size();
  return ChunkCount{record.received, record.expected};
}

ov::Status cancel_download(DownloadSlot& slot, const std::optional<std::string>& path_key) {
  OV_TRY(guard, slot.lock());
  DownloadRecord& record = *guard;
  OV_TRY_STATUS(check_path_key(record, path_key));
  if (record.path) (void)unlink_at(AT_FDCWD, *record.path);
  record = DownloadRecord{};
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
  auto st = stat_fd(file->get());
  auto id = identity_of(file->get());
  if (!st || !id || !S_ISREG(st->st_mode) || *id != made) return std::nullopt;
  return FinishedFile{std::move(*file), static_cast<uint64_t>(st->st_size)};
}

}  // namespace orvel::store
