// A private folder for one test, removed with everything in it when the object goes.
#pragma once

#include <string>
#include <string_view>

namespace orvel::test_support {

class ScratchDir {
 public:
  // "<parent>/<prefix>-XXXXXX"; an empty parent means $TMPDIR, or /tmp without one.
  // Throws when the folder cannot be made.
  explicit ScratchDir(std::string_view prefix = "orvel-test", std::string parent = {});
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return m_path; }
  std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

 private:
  std::string m_path;
};

// The folder the tests make their scratch folders in: $TMPDIR, or /tmp without one.
std::string temp_root();

// Removes `path` and everything under it, making folders a test left unreadable or
// read-only removable first. Never follows links.
void remove_tree(const std::string& path);

}  // namespace orvel::test_support
