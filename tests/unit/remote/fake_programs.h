// The fakes of the remote-desktop tests: the engine (a program built for the tests, see
// fake_engine.cpp) and systemctl and pkexec (scripts written here), all steered and
// recorded through one scratch folder that RD_FAKE_DIR names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace remote_test {

class FakePrograms {
 public:
  // A fresh scratch folder with "bin/systemctl" and "bin/pkexec" in it.
  FakePrograms();
  ~FakePrograms();
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;

  const std::filesystem::path& dir() const { return m_dir; }
  std::filesystem::path bin() const { return m_dir / "bin"; }
  // A PATH with the fake tools first, then the system's.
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
  std::filesystem::path m_dir;
};

// The fake engine as the build made it.
std::filesystem::path fake_engine_program();

}  // namespace remote_test
