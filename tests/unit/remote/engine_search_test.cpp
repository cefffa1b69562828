// Where the engine is looked for, and which candidate wins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "orvel/test_support/scratch_dir.h"
#include "remote/engine_search.h"

namespace {

namespace fs = std::filesystem;
using orvel::remote::engine_candidates;
using orvel::remote::find_engine;

TEST(EngineSearch, BesideTheProgramThenTheSystemFolders) {
  const std::vector<fs::path> system = {"/opt/orvel-remote-desktop/orvelremotedesktop", "/usr/bin/orvelremotedesktop"};
  std::vector<fs::path> beside = {"/srv/app/engine/orvelremotedesktop"};
  beside.insert(beside.end(), system.begin(), system.end());
  EXPECT_EQ(engine_candidates(fs::path("/srv/app/orvel-terminal")), beside);
  EXPECT_EQ(engine_candidates(std::nullopt), system);
  // The running program is an absolute path whose folder holds it.
  const auto self = orvel::remote::running_executable();
  ASSERT_TRUE(self);
  EXPECT_TRUE(fs::is_regular_file(*self));
}

TEST(EngineSearch, FirstRegularFileFollowingLinks) {
  orvel::test_support::ScratchDir scratch("ov-remote");
  const fs::path root = scratch.path();
  const fs::path folder = root / "folder" / "orvelremotedesktop";
  fs::create_directories(folder);
  const fs::path dangling = root / "dangling";
  fs::create_symlink(root / "nowhere", dangling);
  const fs::path file = root / "file";
  std::ofstream(file) << "x";
  const fs::path link_to_file = root / "link";
  fs::create_symlink(file, link_to_file);
  const fs::path second = root / "second";
  std::ofstream(second) << "y";
  const fs::path missing = root / "missing";

  struct Case {
    std::vector<fs::path> candidates;
    std::optional<fs::path> found;
  };
  const Case cases[] = {
      {{folder, dangling, missing, link_to_file, file}, link_to_file},
      {{file, second}, file},
      {{missing, second, file}, second},
      {{folder, dangling, missing}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_engine(c.candidates), c.found) << (c.candidates.empty() ? "" : c.candidates.front().string());
  }
}

}  // namespace
