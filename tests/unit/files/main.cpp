// The tests run with a private home, so the trash they fill is their own. GIO reads the
// home and data folders once, so they are set before any test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "temp_tree.h"

int main(int argc, char** argv) {
  // Re-run as another user (see browse_test.cpp): that run keeps the environment given.
  std::string home = "/tmp/orvel-files-home-XXXXXX";
  const bool own_home = !getenv("ORVEL_FILES_AS_NOBODY");
  if (own_home) {
    if (!mkdtemp(home.data())) return 2;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  }
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  if (own_home) files_test::remove_tree(home);
  return status;
}
