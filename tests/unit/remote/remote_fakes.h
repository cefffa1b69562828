// The fakes of the remote-desktop tests: the engine (a program built for the tests, see
// fake_engine.cpp) and systemctl and pkexec (scripts first on the PATH), all steered and
// recorded through one scratch folder that RD_FAKE_DIR names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvel/test_support/fake_programs.h"
#include "orvel/test_support/scratch_dir.h"

namespace remote_test {

class RemoteFakes {
 public:
  // A fresh scratch folder, and systemctl and pkexec first on the PATH while the object
  // lives.
  RemoteFakes();

  std::filesystem::path dir() const { return m_dir.path(); }
  // A PATH with the fake tools first, then the system's, for a program started with an
  // environment of its own.
  std::string path_with_fakes() const;

  // Writes `dir()/name`, e.g. "orvel-info.stdout" or "pkexec.exit".
  void put(const std::string& name, const std::string& content) const;
  // Copies the fake engine to `where`, making its folders.
  void install_engine(const std::filesystem::path& where) const;

  // The engine's runs so far, each {"args": [...], "appdir": text or null}.
  std::vector<nlohmann::json> engine_calls() const;
  // The argument lines the fake tool `name` ("systemctl" or "pkexec") recorded.
  std::vector<std::string> tool_calls(const std::string& name) const;

 private:
  orvel::test_support::ScratchDir m_dir{"ov-remote"};
  orvel::test_support::FakePrograms m_programs;
};

// The fake engine as the build made it.
std::filesystem::path fake_engine_program();

}  // namespace remote_test
