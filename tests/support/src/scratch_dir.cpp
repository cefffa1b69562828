#include "orvel/test_support/scratch_dir.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

namespace orvel::test_support {

std::string temp_root() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

ScratchDir::ScratchDir(std::string_view prefix, std::string parent) {
  if (parent.empty()) parent = temp_root();
  std::string pattern = parent + "/" + std::string(prefix) + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder in " + parent);
  m_path = pattern;
}

ScratchDir::~ScratchDir() { remove_tree(m_path); }

void remove_tree(const std::string& path) {
  ::nftw(
      path.c_str(),
      [](const char* p, const struct stat* s, int type, FTW*) {
        if (type == FTW_D || type == FTW_DNR) ::chmod(p, (s->st_mode & 07777) | 0700);
        return 0;
      },
      16, FTW_PHYS);
  ::nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, FTW*) {
        std::remove(p);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace orvel::test_support
