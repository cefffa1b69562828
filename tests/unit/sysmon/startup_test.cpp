// Start-up entries from desktop files in the user's and the system's folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "fixture_tree.h"
#include "sysmon/startup_entries.h"

namespace orvel::sysmon {
namespace {

using nlohmann::json;
using testing_support::FixtureTree;
using namespace std::chrono_literals;

TEST(DesktopEntry, FirstMatchingLineAnywhere) {
  const std::string text =
      "[Desktop Action new]\nName=New Window\n[Desktop Entry]\nName=App\nName[de]=Anw\nExec = spaced\nHidden=\n";
  // The search takes the first line that starts with the key and "=", here the one in the action's
  // group.
  EXPECT_EQ(desktop_entry_value(text, "Name"), "New Window");  // groups are not told apart
  EXPECT_FALSE(desktop_entry_value(text, "Exec"));             // blanks around "=" do not match
  // A key with nothing after "=" is present and empty, which differs from the absent result for
  // Exec.
  EXPECT_EQ(desktop_entry_value(text, "Hidden"), "");
  // The line end is taken off, carriage return included, but a blank before it belongs to the
  // value.
  EXPECT_EQ(desktop_entry_value("Name=Trail \r\n", "Name"), "Trail ");
}

// Two separate trees stand for the home folder and the system's root, so an entry's Location tells
// which one it came from.
TEST(Startup, EntriesOfBothFolders) {
  FixtureTree home, root;
  const std::string user = "/.config/autostart";
  home.write(user + "/hidden.desktop", "[Desktop Entry]\nName=Hidden One\nExec=/bin/h --x\nHidden=true\n");
  // Only the exact word "true" disables an entry; "True" leaves it enabled.
  home.write(user + "/capital.desktop", "Name=Capital\nHidden=True\n");
  // Without a Name line the file name without its extension is used. The empty Name in the next
  // file is a value and is kept.
  home.write(user + "/noname.desktop", "Exec=run-me\nHidden=false\n");
  home.write(user + "/emptyname.desktop", "Name=\nExec=\n");
  // The extension must be lower case, and a file called just ".desktop" has no name before it.
  // Neither is listed.
  home.write(user + "/upper.DESKTOP", "Name=Upper\n");
  home.write(user + "/.desktop", "Name=Dot\n");
  home.write(user + "/both.desktop", "Name=User Both\n");
  home.write(user + "/latin1.desktop", "Name=Caf\xe9\n");
  // Even a folder with the right extension is listed, as an entry without a command.
  home.mkdir(user + "/folder.desktop");
  root.write("/etc/xdg/autostart/both.desktop", "Name=System Both\nExec=sys\n");

  json entries = list_startup_entries(home.dir(), root.root());
  std::map<std::string, json> by_name;
  for (const auto& e : entries) by_name[e["Name"]] = e;
  const std::string user_folder = home.dir() + user;
  EXPECT_EQ(by_name["Hidden One"],
            (json{{"Command", "/bin/h --x"}, {"Enabled", false}, {"Location", user_folder}, {"Name", "Hidden One"}}));
  EXPECT_EQ(by_name["Capital"]["Enabled"], true);
  EXPECT_EQ(by_name["Capital"]["Command"], nullptr);
  EXPECT_EQ(by_name["noname"]["Command"], "run-me");
  EXPECT_EQ(by_name[""]["Command"], "");
  EXPECT_EQ(by_name["latin1"]["Command"], nullptr);  // not UTF-8: read as empty
  EXPECT_EQ(by_name["folder"],
            (json{{"Command", nullptr}, {"Enabled", true}, {"Location", user_folder}, {"Name", "folder"}}));
  EXPECT_FALSE(by_name.contains("Upper"));
  EXPECT_FALSE(by_name.contains("Dot"));
  // The system folder is reported as its plain path, without the fixture's own folder in front.
  EXPECT_EQ(by_name["System Both"]["Location"], "/etc/xdg/autostart");
  EXPECT_TRUE(by_name.contains("User Both"));
  // Seven from the user's folder and one from the system's. The two both.desktop files are both
  // listed: one does not replace the other.
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries.back()["Name"], "System Both");  // the user's folder first
}

TEST(Startup, PipesAndDevicesAreNotRead) {
  FixtureTree home;
  const std::string folder = home.dir() + "/.config/autostart";
  home.mkdir("/.config/autostart");
  // Opening a FIFO for reading blocks until someone writes to it, and /dev/zero never ends.
  ASSERT_EQ(::mkfifo((folder + "/pipe.desktop").c_str(), 0600), 0);
  home.link("/.config/autostart/zero.desktop", "/dev/zero");
  // Run on another thread so that a blocked listing fails the wait below. The temporary tree lives
  // until the call in the same expression has returned.
  auto listed = std::async(std::launch::async, [&] { return list_startup_entries(home.dir(), FixtureTree().root()); });
  ASSERT_EQ(listed.wait_for(10s), std::future_status::ready) << "a FIFO or /dev/zero held the listing up";
  json entries = listed.get();
  // Both stay in the listing, only without a command, just like a file whose content cannot be
  // used.
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) EXPECT_EQ(e["Command"], nullptr) << e.dump();
}

}  // namespace
}  // namespace orvel::sysmon
