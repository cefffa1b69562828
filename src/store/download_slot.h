// A download slot: the one download a family is receiving, under a lock. Begin arms it,
// chunks append to its file and count the bytes, cancel or install takes the file out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/base/breakable_lock.h"
#include "orvel/base/result.h"
#include "store/file_ops.h"

namespace orvel::store {

inline constexpr std::string_view kStatePoisoned = "state poisoned";
inline constexpr std::string_view kNoDownload = "no download in progress";
inline constexpr std::string_view kDownloadReplaced = "download replaced";
inline constexpr std::string_view kIncompleteDownload = "incomplete download";

struct DownloadRecord {
  std::optional<std::string> path;  // the file's path bytes; none: no download in progress
  uint64_t received = 0;            // bytes appended since the begin
  uint64_t expected = 0;            // announced at the begin; 0: unknown
  FileIdentity file;                // the file the begin made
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

}  // namespace orvel::store
