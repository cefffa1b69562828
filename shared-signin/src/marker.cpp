#include "orvel/signin/marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <random>

#include "orvel/base/file_reader.h"
#include "orvel/base/sys_files.h"
#include "orvel/base/text.h"
#include "orvel/base/unique_fd.h"
#include "orvel/base/utf8.h"

namespace orvel::signin {
namespace {

constexpr char kMarkerName[] = "signed-out-at";
// The marker is one number; anything longer is not a marker.
constexpr size_t kMaxMarkerBytes = 4096;

}  // namespace

int64_t parse_signed_out_at(std::string_view text) {
  if (!base::is_valid_utf8(text)) return 0;
  text = base::trim_white_space(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  // Accumulate towards the sign so the smallest value is reachable without overflow.
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    const int digit = c - '0';
    if (negative) {
      if (value < (kMin + digit) / 10) return 0;
      value = value * 10 - digit;
    } else {
      if (value > (kMax - digit) / 10) return 0;
      value = value * 10 + digit;
    }
  }
  return value;
}

int64_t read_signed_out_at(const std::string& dir) {
  auto shared = SharedDir::open(dir, DirCreate::Never);
  if (!shared) return 0;
  return read_signed_out_at(*shared);
}

int64_t read_signed_out_at(const SharedDir& dir) {
  // Only a regular file is read, so a FIFO or device in its place cannot block the check.
  auto read = base::read_file_bounded_at(dir.fd(), kMarkerName, kMaxMarkerBytes, base::FinalLink::Refuse);
  if (!read || read->larger) return 0;
  return parse_signed_out_at(read->bytes);
}

int64_t next_signed_out_at(int64_t now, int64_t previous) {
  const int64_t after = previous == std::numeric_limits<int64_t>::max() ? previous : previous + 1;
  return now > after ? now : after;
}

int write_signed_out_at(const SharedDir& dir, int64_t value) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  const std::string tmp =
      std::string(".") + kMarkerName + "." + std::to_string(::getpid()) + "." + std::to_string(rng()) + ".tmp";
  auto fd = base::sys::open_at(dir.fd(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (!fd) return fd.error().code;
  const std::string text = std::to_string(value) + "\n";
  if (auto written = base::sys::write_all(fd->get(), text); !written) {
    ov::ignore(base::sys::unlink_at(dir.fd(), tmp.c_str()), "a stray temporary file changes no reading");
    return written.error().code;
  }
  fd->reset();
  if (::renameat(dir.fd(), tmp.c_str(), dir.fd(), kMarkerName) != 0) {
    const int err = errno;
    ov::ignore(base::sys::unlink_at(dir.fd(), tmp.c_str()), "a stray temporary file changes no reading");
    return err;
  }
  return 0;
}

}  // namespace orvel::signin
