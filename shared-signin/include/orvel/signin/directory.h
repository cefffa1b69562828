// The directory where the user's applications meet: the lock file and the sign-out marker.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/base/result.h"
#include "orvel/base/unique_fd.h"

namespace orvel::signin {

// 32-bit hash of HOME's bytes: h = 0x84222325, then h = (h ^ b) * 0x1B3 mod 2^32.
uint32_t home_hash(std::string_view bytes);

// "orvel-signin-" + 8 lower-case hex digits of home_hash (none hashes no bytes).
std::string shared_signin_dir_name(std::optional<std::string_view> home);

// ORVEL_SIGNIN_DIR when set and not empty; else XDG_RUNTIME_DIR (or the temporary
// directory) joined with shared_signin_dir_name(HOME). Creates nothing.
std::string shared_signin_dir();

enum class DirCreate { IfMissing, Never };

// An open, checked handle of the shared directory. In a place other users can write to
// (a world- or group-writable parent such as /tmp) the directory must be a real
// directory owned by this user, and is made private (0700); elsewhere its mode is set
// to 0700 when possible. Files inside are reached relative to the handle, so a path
// swapped after the check cannot redirect them.
class SharedDir {
 public:
  int fd() const { return m_fd.get(); }
  const std::string& path() const { return m_path; }

  static ov::Result<SharedDir> open(const std::string& path, DirCreate create);

 private:
  SharedDir(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
  base::UniqueFd m_fd;
  std::string m_path;
};

}  // namespace orvel::signin
