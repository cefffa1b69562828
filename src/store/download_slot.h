// A download slot: the one download a family is receiving, under a lock. Begin arms it,
// chunks append to its file and count the bytes, cancel or install takes the file out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/base/breakable_lock.h"
#include "orvel/base/result.h"
#include "store/file_ops.h"

namespace orvel::store {

inline constexpr std::string_view kStatePoisoned = "state poisoned";
inline constexpr std::string_view kNoDownload = "no download in progress";
inline constexpr std::string_view kDownloadReplaced = "download replaced";
inline constexpr std::string_view kIncompleteDownload = "incomplete download";

// A download that a later begin took the slot from before it was finished: its file
// stays, and only a cancel naming it removes it.
struct ReplacedDownload {
  std::string path;
  FileIdentity file;
};

// How many replaced downloads the slot remembers; an older one's file just stays.
inline constexpr size_t kReplacedRemembered = 8;

struct DownloadRecord {
  std::optional<std::string> path;  // the file's path bytes; none: no download in progress
  uint64_t received = 0;            // bytes appended since the begin
  uint64_t expected = 0;            // announced at the begin; 0: unknown
  FileIdentity file;                // the file the begin made
  std::vector<ReplacedDownload> replaced;
};

class DownloadSlot {
 public:
  explicit DownloadSlot(std::string_view folder_name) : m_folder_name(folder_name) {}
  DownloadSlot(const DownloadSlot&) = delete;
  DownloadSlot& operator=(const DownloadSlot&) = delete;

  // The record while the lock is held (`*guard`). A holder that leaves by an exception
  // breaks the lock: every later lock() answers "state poisoned".
  using Guard = base::BreakableLock<DownloadRecord>::Access;

  ov::Result<Guard> lock() {
    auto access = m_record.lock();
    if (!access) return ov::fail(std::string(kStatePoisoned));
    return std::move(*access);
  }

  std::string_view folder_name() const { return m_folder_name; }

 private:
  base::BreakableLock<DownloadRecord> m_record;
  std::string_view m_folder_name;
};

// What the page's optional `path` key (the begin's answer) asks of the slot: a download
// that is not the slot's current one was replaced by a later begin and must not touch it.
ov::Status check_path_key(const DownloadRecord& record, const std::optional<std::string>& path_key);

// Removes the file at `path` only while it is still the file `made` names: whatever was
// put in its place is somebody else's and stays.
void remove_if_made(const std::string& path, const FileIdentity& made);

}  // namespace orvel::store
