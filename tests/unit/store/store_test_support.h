// What the store tests share: a scratch folder, environment variables set for one test,
// and small file helpers.
#pragma once

#include <sys/stat.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "orvel/test_support/env_guard.h"
#include "orvel/test_support/files.h"
#include "orvel/test_support/scratch_dir.h"

namespace orvel::store::testing {

namespace fs = std::filesystem;

// A fresh folder under /tmp, never under a TMPDIR the test points elsewhere, removed with
// everything in it at the end of the test.
class Scratch : public test_support::ScratchDir {
 public:
  Scratch() : ScratchDir("orvel-store-test", "/tmp") {}
};

using test_support::EnvGuard;
using test_support::read_file;

inline void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  ::chmod(path.c_str(), mode);
}

inline mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Standard Base64 with padding, for feeding chunks.
inline std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

}  // namespace orvel::store::testing
