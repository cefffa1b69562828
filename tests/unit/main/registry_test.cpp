// The registry of command families against the access table: every command a page may call
// has a row, every row may be called, and each row's check has what it needs.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// A body that throws answers its call, whatever it threw and wherever the throw came from.
ov::Result<Action> throws_a_message(ov::CommandCall&) { throw std::runtime_error("no such thing"); }
ov::Result<Action> throws_something_else(ov::CommandCall&) { throw 7; }
ov::Result<Action> action_throws(ov::CommandCall&) {
  return Action([](ov::Responder&) { throw std::out_of_range("index 9"); });
}
ov::Result<Action> throws_after_handing_on(ov::CommandCall&) {
  return Action([](ov::Responder& responder) {
    ov::Responder kept = std::move(responder);
    throw std::logic_error("late");
  });
}
ov::Result<Action> throws_after_answering(ov::CommandCall&) {
  return Action([](ov::Responder& responder) {
    responder.resolve(1);
    throw std::logic_error("late");
  });
}

TEST(Registry, ABodyThatThrowsAnswersOnceInsteadOfEndingTheProcess) {
  struct Case {
    CommandBody body;
    bool ok;
    std::string answer;
  };
  const Case cases[] = {
      {throws_a_message, false, "command probe panicked with message \"no such thing\""},
      {throws_something_else, false, "command probe panicked"},
      {action_throws, false, "command probe panicked with message \"index 9\""},
      {throws_after_handing_on, false, "the command was dropped without a reply"},
      {throws_after_answering, true, "1"},
  };
  for (const Case& c : cases) {
    const CommandRow rows[] = {{"probe", Runs::Main, Check::None, c.body}};
    const Family family{"probe", {}, "", rows, nullptr};
    std::vector<std::pair<bool, std::string>> answers;
    ov::CommandCall call(ov::AppHandle{}, "probe", nlohmann::json::object(), {}, "main",
                         ov::Responder([&answers](bool ok, std::string json) { answers.emplace_back(ok, json); }));
    run_command_row(family, rows[0], call);
    ASSERT_EQ(answers.size(), 1u) << c.answer;
    EXPECT_EQ(answers[0].first, c.ok) << c.answer;
    EXPECT_EQ(answers[0].second, c.ok ? c.answer : nlohmann::json(c.answer).dump());
  }
}

}  // namespace
}  // namespace orvel
