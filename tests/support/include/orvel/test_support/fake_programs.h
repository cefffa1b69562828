// Stand-ins for programs a test cannot run for real (no systemd as PID 1, no GPU, no
// password prompt): shell scripts in a private folder put first on the PATH while the
// object lives.
#pragma once

#include <string>

#include "orvel/test_support/env_guard.h"
#include "orvel/test_support/scratch_dir.h"

namespace orvel::test_support {

class FakePrograms {
 public:
  FakePrograms();
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;

  // A program `name` that runs `script` under /bin/sh.
  void add(const std::string& name, const std::string& script) const;
  // The folder on the PATH that holds the programs.
  const std::string& dir() const { return m_dir.path(); }

 private:
  ScratchDir m_dir;
  EnvGuard m_path;
};

// Writes `text` to `path` as an executable file.
void write_program(const std::string& path, const std::string& text);

}  // namespace orvel::test_support
