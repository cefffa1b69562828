// The tests run with a private home, so the trash they fill is their own. GIO reads the
// home and data folders once, so they are set before any test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "orvel/test_support/scratch_dir.h"

int main(int argc, char** argv) {
  // Re-run as another user (see browse_test.cpp): that run keeps the environment given.
  std::optional<orvel::test_support::ScratchDir> home;
  if (!getenv("ORVEL_FILES_AS_NOBODY")) {
    home.emplace("orvel-files-home", "/tmp");
    setenv("HOME", home->path().c_str(), 1);
    setenv("XDG_DATA_HOME", (*home / ".local/share").c_str(), 1);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
