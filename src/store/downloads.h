// Begin, chunk and cancel: a page's download reaching the disk piece by piece.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/base/result.h"
#include "store/download_slot.h"

namespace orvel::store {

// Names and creates the download file (empty) in the slot's download folder and arms the
// slot with it. Returns the file's path as text.
ov::Result<std::string> begin_download(DownloadSlot& slot, std::string_view filename, std::optional<uint64_t> total);

struct ChunkCount {
  uint64_t received = 0;
  uint64_t expected = 0;
};

// Decodes one Base64 piece and appends it to the slot's file. A write that fails leaves
// the file as long as it was before the piece.
ov::Result<ChunkCount> append_chunk(DownloadSlot& slot, std::string_view data,
                                    const std::optional<std::string>& path_key);

// Forgets the download and removes its file; an empty slot is no error.
ov::Status cancel_download(DownloadSlot& slot, const std::optional<std::string>& path_key);

// The percentage an update-progress event carries: -1 when the total is unknown, else
// received / expected × 100 in double precision, halves away from zero, at most 100.
int32_t progress_percent(uint64_t received, uint64_t expected);

// The finished download at `path`, open for reading, and its length: none unless it is
// still the regular file the begin made (reached without following a link).
struct FinishedFile {
  base::UniqueFd fd;
  uint64_t length = 0;
};
std::optional<FinishedFile> open_finished(const std::string& path, const FileIdentity& made);

// Whether something other than the file `made` lies at `path`: another file, a link or a
// folder put in its place.
bool holds_other_file(const std::string& path, const FileIdentity& made);

}  // namespace orvel::store
