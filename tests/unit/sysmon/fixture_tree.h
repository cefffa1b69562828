// A small stand-in for the computer's /proc, /sys, /etc and /dev under a private folder,
// removed when the fixture goes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sysmon/system_root.h"

namespace orvel::sysmon::testing_support {

class FixtureTree {
 public:
  FixtureTree() {
    char tmpl[] = "/tmp/sysmon-test-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    m_dir = tmpl;
  }
  ~FixtureTree() { std::filesystem::remove_all(m_dir); }
  FixtureTree(const FixtureTree&) = delete;
  FixtureTree& operator=(const FixtureTree&) = delete;

  // Writes `content` to `path` (absolute, inside the tree), making its folders.
  void write(const std::string& path, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(m_dir + path).parent_path());
    std::ofstream(m_dir + path, std::ios::binary) << content;
  }
  void mkdir(const std::string& path) const { std::filesystem::create_directories(m_dir + path); }
  // A link at `path` to `target`, as given (relative targets stay inside the tree).
  void link(const std::string& path, const std::string& target) const {
    std::filesystem::create_directories(std::filesystem::path(m_dir + path).parent_path());
    std::filesystem::create_symlink(target, m_dir + path);
  }
  void remove(const std::string& path) const { std::filesystem::remove_all(m_dir + path); }

  const std::string& dir() const { return m_dir; }
  SystemRoot root() const { return SystemRoot(m_dir); }

 private:
  std::string m_dir;
};

}  // namespace orvel::sysmon::testing_support
