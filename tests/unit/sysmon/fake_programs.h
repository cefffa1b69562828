// Stand-ins for programs that cannot run here (no systemd as PID 1, no GPU): shell
// scripts in a private folder put first on the PATH for the test's lifetime.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orvel::sysmon::testing_support {

class FakePrograms {
 public:
  FakePrograms() {
    char tmpl[] = "/tmp/sysmon-bin-XXXXXX";
    if (::mkdtemp(tmpl)) m_dir = tmpl;
    const char* path = std::getenv("PATH");
    m_old_path = path ? path : "";
    ::setenv("PATH", (m_dir + ":" + m_old_path).c_str(), 1);
  }
  ~FakePrograms() {
    ::setenv("PATH", m_old_path.c_str(), 1);
    std::filesystem::remove_all(m_dir);
  }
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;

  // A program `name` that runs `script` under /bin/sh.
  void add(const std::string& name, const std::string& script) const {
    const std::string path = m_dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    ::chmod(path.c_str(), 0755);
  }
  const std::string& dir() const { return m_dir; }

 private:
  std::string m_dir;
  std::string m_old_path;
};

}  // namespace orvel::sysmon::testing_support
