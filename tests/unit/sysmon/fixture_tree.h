// A small stand-in for the computer's /proc, /sys, /etc and /dev under a private folder,
// removed when the fixture goes.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "orvel/test_support/scratch_dir.h"
#include "sysmon/system_root.h"

namespace orvel::sysmon::testing_support {

class FixtureTree {
 public:
  // Writes `content` to `path` (absolute, inside the tree), making its folders.
  void write(const std::string& path, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(dir() + path).parent_path());
    std::ofstream(dir() + path, std::ios::binary) << content;
  }
  void mkdir(const std::string& path) const { std::filesystem::create_directories(dir() + path); }
  // A link at `path` to `target`, as given (relative targets stay inside the tree).
  void link(const std::string& path, const std::string& target) const {
    std::filesystem::create_directories(std::filesystem::path(dir() + path).parent_path());
    std::filesystem::create_symlink(target, dir() + path);
  }
  void remove(const std::string& path) const { std::filesystem::remove_all(dir() + path); }

  const std::string& dir() const { return m_dir.path(); }
  SystemRoot root() const { return SystemRoot(dir()); }

 private:
  test_support::ScratchDir m_dir{"sysmon-test"};
};

}  // namespace orvel::sysmon::testing_support
