/*
 * Lists an open folder by refilling one 64 KiB buffer from the kernel and stepping through the
 * packed records in it, one entry for each call of next().
 */
#include "files/dir_reader.h"

#include <cstddef>
#include <cstring>

#include "orvel/base/sys_dir.h"

namespace orvel::files {
namespace {

// The record layout of getdents64, laid over the raw buffer, so the order and types of the fields
// must stay as they are.
struct KernelDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

DirReader::DirReader(base::UniqueFd fd) : m_fd(std::move(fd)), m_buffer(new char[kBufferSize]) {}

std::optional<DirEntry> DirReader::next() {
  for (;;) {
    if (m_pos >= m_end) {
      if (m_done) return std::nullopt;
      auto n = base::sys::read_dir_entries(m_fd.get(), std::span(m_buffer.get(), kBufferSize));
      if (!n || *n == 0) {
        if (!n) m_error = n.error().code;
        m_done = true;
        return std::nullopt;
      }
      m_pos = 0;
      m_end = *n;
    }
    const auto* raw = reinterpret_cast<const KernelDirent64*>(m_buffer.get() + m_pos);
    // Records differ in length, so each gives its own step. Stepping before the dot names are
    // skipped keeps the loop from meeting them again.
    m_pos += raw->d_reclen;
    const std::string_view name(raw->d_name, std::strlen(raw->d_name));
    if (name == "." || name == "..") continue;
    return DirEntry{name, raw->d_type};
  }
}

}  // namespace orvel::files
