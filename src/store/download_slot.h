// A download slot: the one download a family is receiving, under a lock. Begin arms it,
// chunks append to its file and count the bytes, cancel or install takes the file out.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

  // The record while the lock is held. A holder that leaves by an exception breaks the
  // lock: every later lock() answers "state poisoned".
  class Guard {
   public:
    explicit Guard(DownloadSlot& slot) : m_slot(&slot), m_lock(slot.m_mutex), m_uncaught(std::uncaught_exceptions()) {}
    Guard(Guard&& other) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (m_lock.owns_lock() && std::uncaught_exceptions() > m_uncaught) m_slot->m_poisoned = true;
    }
    DownloadRecord& record() { return m_slot->m_record; }
    DownloadRecord* operator->() { return &m_slot->m_record; }

   private:
    DownloadSlot* m_slot;
    std::unique_lock<std::mutex> m_lock;
    int m_uncaught;
  };

  ov::Result<Guard> lock() {
    Guard guard(*this);
    if (m_poisoned) return ov::fail(std::string(kStatePoisoned));
    return guard;
  }

  std::string_view folder_name() const { return m_folder_name; }

 private:
  std::mutex m_mutex;
  bool m_poisoned = false;
  DownloadRecord m_record;
  std::string_view m_folder_name;
};

// What the page's optional `path` key (the begin's answer) asks of the slot: a download
// that is not the slot's current one was replaced by a later begin and must not touch it.
ov::Status check_path_key(const DownloadRecord& record, const std::optional<std::string>& path_key);

}  // namespace orvel::store
