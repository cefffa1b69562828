// The registry of command families against the access table: every command a page may call
// has a row, every row may be called, and each row's check has what it needs.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "main/registry.h"
#include "orvel/config/access_table.h"
#include "orvel/config/manifests.h"

namespace orvel {
namespace {

// Admitted names that no family answers: the framework replies "Command <name> not found".
const std::set<std::string> kAdmittedWithoutRow = {"ulvo_devtools", "ulvo_private_window", "ulvo_set_options"};

std::set<std::string> own_admitted_names() {
  auto table = config::AccessTable::resolve(config::app_capability(), config::build_manifest_table());
  EXPECT_TRUE(table.has_value()) << (table ? "" : table.error());
  std::set<std::string> names;
  if (table)
    for (const auto& [key, entries] : table->allowed())
      if (!key.starts_with("plugin:")) names.insert(key);
  return names;
}

std::set<std::string> row_names() {
  std::set<std::string> names;
  for (const Family* family : families())
    for (const CommandRow& row : family->rows) {
      EXPECT_TRUE(names.insert(std::string(row.name)).second) << "two rows named " << row.name;
    }
  return names;
}

TEST(Registry, EveryAdmittedNameHasARowAndEveryRowIsAdmitted) {
  const auto admitted = own_admitted_names();
  const auto rows = row_names();
  for (const auto& name : admitted) {
    const bool expected_row = !kAdmittedWithoutRow.contains(name);
    EXPECT_EQ(rows.contains(name), expected_row) << name;
  }
  for (const auto& name : rows) EXPECT_TRUE(admitted.contains(name)) << name << " has a row but is not admitted";
}

TEST(Registry, EveryRowHasABodyAndWhatItsCheckNeeds) {
  std::set<std::string_view> family_names;
  for (const Family* family : families()) {
    EXPECT_TRUE(family_names.insert(family->name).second) << "two families named " << family->name;
    EXPECT_EQ(family->panel.path.empty(), family->panel.error.empty()) << family->name;
    for (const CommandRow& row : family->rows) {
      EXPECT_NE(row.body, nullptr) << row.name;
      if (row.check == Check::GuardFirst || row.check == Check::GuardAfter) {
        EXPECT_FALSE(family->panel.path.empty()) << row.name << " is guarded but its family has no panel";
      }
      if (row.check == Check::OwnPageAfter) {
        EXPECT_FALSE(family->own_page_error.empty()) << row.name << " checks the page but has no reply for it";
      }
    }
  }
}

TEST(Registry, PanelOfTheBuild) {
  // The build's start address names exactly one panel, and the families of the other
  // panels are refused in it.
  int panels = 0;
  for (std::string_view panel : {"app/terminal", "app/file-manager", "app/system-monitor", "app/remote-desktop"})
    panels += build_is(panel) ? 1 : 0;
  EXPECT_EQ(panels, 1);
}

}  // namespace
}  // namespace orvel
