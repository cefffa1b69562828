// The installed-programs list, the names and versions taken from file names, and the
// launch of an installed program with its refusals.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "store/downloads.h"
#include "store/installed_apps.h"
#include "store/slots.h"
#include "store_test_support.h"

namespace orvel::store {
namespace {

using testing::EnvGuard;
using testing::Scratch;
using testing::write_file;
namespace fs = std::filesystem;

// Checks how a display name and version are read from a file name, what the installed list returns
// for a scratch HOME, and which paths a launch starts or refuses. The list and launch tests point
// environment variables at a scratch folder before calling the store, so results depend on files
// the test itself writes. Started programs are shell scripts that leave a marker file, and the
// tests poll for that marker because the launch returns without waiting for them. Refusals are
// compared by their exact error text.
TEST(InstalledNames, NameAndVersionFromTheFileName) {
  // A version is a run of digits and dots that follows '-' or '_', with a 'v' allowed between. In
  // "tool_x86_64" the 86 follows an 'x' and does not count, so the result is 64; in the first row
  // 1.0.5 comes earlier and wins. The ending is cut from the name repeatedly but case-sensitively,
  // so "Viewer.appimage" keeps it.
  const struct {
    std::string file, name, version;
  } cases[] = {
      {"Orvel-Terminal-1.0.5-x86_64.AppImage", "Orvel-Terminal-1.0.5-x86_64", "1.0.5"},
      {"Viewer.appimage", "Viewer.appimage", ""},
      {"app_v2.1.AppImage", "app_v2.1", "2.1"},
      {"tool_x86_64.AppImage", "tool_x86_64", "64"},
      {"Tool.AppImage", "Tool", ""},
      {"Tool.AppImage.AppImage", "Tool", ""},
      {".AppImage", "", ""},
      {"a..1..2..AppImage", "a..1..2.", ""},
      {"x-10.2..3b.AppImage", "x-10.2..3b", "10.2..3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_name(c.file), c.name) << c.file;
    EXPECT_EQ(version_in(c.file), c.version) << c.file;
  }
}

TEST(InstalledList, EveryAppImageInTheFolder) {
  Scratch tmp;
  EnvGuard env;
  env.set("HOME", tmp.path());
  EXPECT_TRUE(list_installed().empty()) << "no Applications folder";
  fs::create_directories(tmp / "Applications/Folder.AppImage");
  for (const char* name : {"Orvel-Terminal-1.0.5-x86_64.AppImage", "notes.txt", "Viewer.appimage"})
    write_file(tmp / ("Applications/" + std::string(name)), "x");
  // \xFF cannot occur in valid UTF-8. The entry must still be listed, with U+FFFD (EF BF BD) in
  // its key, so that the key can go into JSON.
  write_file(tmp / "Applications/bad\xFF.AppImage", "x");
  auto apps = list_installed();
  // The test does not rely on the order of the list. Sorting by bytes puts capitals first: Folder,
  // Orvel, Viewer, then bad.
  std::sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  // Four of the five entries count: notes.txt is dropped, while the folder with the right ending
  // and the lower-case ending are kept. ASSERT stops here on a shorter list, before the indexes
  // below are used.
  ASSERT_EQ(apps.size(), 4u);
  EXPECT_EQ(installed_app_json(apps[1]).dump(),
            "{\"key\":\"Orvel-Terminal-1.0.5-x86_64.AppImage\",\"location\":\"" + tmp.path() +
                "/Applications/Orvel-Terminal-1.0.5-x86_64.AppImage\",\"name\":\"Orvel-Terminal-1.0.5-x86_64\","
                "\"version\":\"1.0.5\"}");
  EXPECT_EQ(apps[0].key, "Folder.AppImage");
  EXPECT_EQ(apps[2].key, "Viewer.appimage");
  EXPECT_EQ(apps[3].key, "bad\xEF\xBF\xBD.AppImage");
  env.set("HOME", std::nullopt);
  EXPECT_TRUE(list_installed().empty());
}

// Zombie children of this process: started programs must all have been reaped.
int zombie_children() {
  int zombies = 0;
  DIR* proc = ::opendir("/proc");
  while (const dirent* entry = ::readdir(proc)) {
    const std::string stat = testing::read_file("/proc/" + std::string(entry->d_name) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or ')', so the fields are
    // read after the last one. From "123 (a) b) Z 77" the scan gets state Z and parent 77.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid() && state == 'Z')
      ++zombies;
  }
  ::closedir(proc);
  return zombies;
}

TEST(Launch, StartsAnInstalledProgramAndReapsIt) {
  Scratch tmp;
  EnvGuard env;
  env.set("TMPDIR", tmp / "tmp").set("XDG_RUNTIME_DIR", std::nullopt);
  const std::string marker = tmp / "started";
  const std::string program = tmp / "Applications/ORVEL-Terminal.AppImage";
  fs::create_directories(tmp / "Applications");
  // The script writes its argument count, so "0" in the marker shows that it ran and was given no
  // arguments.
  write_file(program, "#!/bin/sh\necho \"$#\" > '" + marker + "'\n", 0755);
  ASSERT_TRUE(launch_program("\"" + program + "\"")) << "quotes at both ends are trimmed";
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The shell creates the marker before echo fills it, so seeing the file is not enough to read
  // its contents.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(testing::read_file(marker), "0\n");
  // Reaping happens some time after the program ends, so the count is polled for about two seconds
  // before it is checked.
  for (int i = 0; i < 200 && zombie_children() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(zombie_children(), 0);

  const std::string persian = tmp / "Applications/\xD8\xA7\xD9\x88\xD8\xB1\xD9\x88\xD9\x84.AppImage";
  const std::string second = tmp / "second";
  write_file(persian, "#!/bin/sh\ntouch '" + second + "'\n", 0755);
  EXPECT_TRUE(launch_program(persian));
  for (int i = 0; i < 200 && !fs::exists(second); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(second));
}

TEST(Launch, RefusesWhatIsNotAnInstalledOrvelProgram) {
  Scratch tmp;
  EnvGuard env;
  env.set("TMPDIR", tmp / "tmp").set("XDG_RUNTIME_DIR", std::nullopt);
  // A finished download named like a program of ours, in the download folder.
  StoreDownloadSlot slot;
  // The download folder lies under TMPDIR, so the real file and the differently spelled path in
  // the table below both lead into the scratch folder.
  const std::string downloaded = *begin_download(slot, "orvel-tool.AppImage", std::nullopt);
  ::chmod(downloaded.c_str(), 0755);
  // The link lies outside the download folder and has a plausible name, so a refusal has to come
  // from where it leads.
  const std::string link_to_download = tmp / "orvel-link";
  fs::create_symlink(downloaded, link_to_download);
  const std::string no_exec = tmp / "orvel-plain.AppImage";
  write_file(no_exec, "#!/bin/sh\n", 0644);

  // The rows with ".." resolve to /usr/bin/env although their text mentions orvel. The row with a
  // NUL gives its length, 11 + 1 + 12 = 24, since a plain literal would end at the NUL and lose
  // the tail. The last two rows get past the name check and fail later: one file is absent, the
  // other has no execute bit.
  const struct {
    std::string path, error;
  } cases[] = {
      {"/usr/bin/xterm", "not a Orvel program"},
      {"orvel/relative.AppImage", "not a Orvel program"},
      {"", "not a Orvel program"},
      {"\"\"", "not a Orvel program"},
      {tmp / "tmp/orvel-tarnik/../../../../usr/bin/env", "not a Orvel program"},
      {"/tmp/orvel-tarnik/../../usr/bin/env", "not a Orvel program"},
      {std::string("/home/orvel\0/usr/bin/env", 24), "not a Orvel program"},
      {downloaded, "not a Orvel program"},
      {tmp / "tmp//orvel-tarnik/./orvel-tool.AppImage", "not a Orvel program"},
      {link_to_download, "not a Orvel program"},
      {tmp / "Applications/orvel-x.AppImage", "not installed"},
      {no_exec, "Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    auto launched = launch_program(c.path);
    ASSERT_FALSE(launched) << c.path;
    EXPECT_EQ(launched.error(), c.error) << c.path;
  }
}

}  // namespace
}  // namespace orvel::store
