// Where a user's keys and text go: the settings sheet and the menus hold the keyboard and
// give it back to the pane, keys the engine would take for itself reach the program,
// and text written to a shell that does not read waits for it instead of being taken
// on trust.
#include <gtest/gtest.h>

#include <memory>

#include "terminal_support.h"

namespace {

using namespace e2e::term;

class TerminalInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_app = std::make_unique<e2e::App>(bash());
    wait_ready(*s_app);
  }
  static void TearDownTestSuite() { s_app.reset(); }
  void SetUp() override {
    if (!wait_prompt(app(), 1s)) key("ctrl+c");
    ASSERT_TRUE(wait_prompt(app())) << "the focused pane has no running shell";
    key("ctrl+l");
  }
  static e2e::App& app() { return *s_app; }
  static std::unique_ptr<e2e::App> s_app;
};
std::unique_ptr<e2e::App> TerminalInput::s_app;

// Whether the shell ran exactly `command` (the line holding the prompt and the command,
// nothing typed before it) and printed `output`.
void expect_clean_run(e2e::App& app, const std::string& command, const std::string& output) {
  run_line(command);
  EXPECT_TRUE(wait_line(app, output)) << text(app);
  EXPECT_TRUE(
      app.wait_true("return window.__ovTerm.text(window.__ovTerm.cur.focus).split('\\n')"
                    ".some((l) => /[#$] $/.test(l.slice(0, l.length - " +
                        std::to_string(command.size()) + ")) && l.endsWith(" + js_str(command) + "));",
                    3s))
      << "something else reached the shell:\n"
      << text(app);
}

TEST_F(TerminalInput, TheSettingsSheetHoldsTheKeyboardAndEscapeGivesItBack) {
  key("ctrl+comma");
  ASSERT_TRUE(app().wait_true("return !document.getElementById('scrim').hidden;", 3s));
  EXPECT_TRUE(app().wait_true("return document.getElementById('sheet').contains(document.activeElement);", 3s))
      << app().eval("return document.activeElement.outerHTML.slice(0, 80);");
  // Typed behind the open sheet, this once ran "cho ..." in the shell.
  type("e");
  key("Escape");
  ASSERT_TRUE(app().wait_true("return document.getElementById('scrim').hidden;", 3s)) << "Escape left the sheet open";
  EXPECT_TRUE(app().wait_true("return " + kPaneHasKeyboard + ";", 3s));
  EXPECT_FALSE(app().eval("return !!JSON.parse(localStorage.getItem('ov.term.cfg') || 'null');").get<bool>())
      << "closing stored the settings";
  expect_clean_run(app(), "echo sheet-$((3*4))", "sheet-12");
}

TEST_F(TerminalInput, ThePaneMenuHoldsTheKeyboardAndEscapeGivesItBack) {
  click_element(app(), kFocus + ".el", 3);
  ASSERT_TRUE(app().wait_true("return !document.getElementById('menu').hidden;", 3s));
  EXPECT_TRUE(app().wait_true("return document.getElementById('menu').contains(document.activeElement);", 3s));
  key("Down");
  key("Escape");
  ASSERT_TRUE(app().wait_true("return document.getElementById('menu').hidden;", 3s)) << "Escape left the menu open";
  EXPECT_TRUE(app().wait_true("return " + kPaneHasKeyboard + ";", 3s));
  expect_clean_run(app(), "echo menu-$((5*5))", "menu-25");
}

TEST_F(TerminalInput, AfterAPaneMenuItemTheKeyboardIsBackInThePane) {
  const std::string item =
      "[...document.querySelectorAll('#menu button')].find((b) => b.querySelector('.ml').textContent === ";
  run_line("echo some-output");
  ASSERT_TRUE(wait_line(app(), "some-output"));
  click_element(app(), kFocus + ".el", 3);
  ASSERT_TRUE(app().wait_true("return !document.getElementById('menu').hidden;", 3s));
  click_element(app(), item + "'Select all')");
  ASSERT_TRUE(app().wait_true("return document.getElementById('menu').hidden;", 3s));
  EXPECT_TRUE(app().eval("return " + kFocus + ".term.hasSelection();").get<bool>());
  EXPECT_TRUE(app().wait_true("return " + kPaneHasKeyboard + ";", 3s)) << "the keyboard stayed on the page";
  expect_clean_run(app(), "echo after-select-$((2*3))", "after-select-6");

  set_clipboard("echo from-menu-$((7*7))", "UTF8_STRING");
  click_element(app(), kFocus + ".el", 3);
  ASSERT_TRUE(app().wait_true("return !document.getElementById('menu').hidden;", 3s));
  click_element(app(), item + "'Paste')");
  ASSERT_TRUE(app().wait_true(
      "return window.__ovTerm.text(window.__ovTerm.cur.focus).includes('echo from-menu-$((7*7))');", 5s))
      << text(app());
  EXPECT_TRUE(app().wait_true("return " + kPaneHasKeyboard + ";", 3s));
  key("Return");
  EXPECT_TRUE(wait_line(app(), "from-menu-49")) << text(app());
}

TEST_F(TerminalInput, KeysTheEngineWouldTakeReachTheProgram) {
  // cat -v shows what arrives: ^_ for Ctrl+/, the characters themselves for Ctrl+. and
  // Ctrl+; (no emoji chooser opens to eat the keys after them).
  run_line("cat -v");
  std::this_thread::sleep_for(200ms);
  key("ctrl+slash ctrl+period ctrl+semicolon");
  type("Z");
  key("Return");
  EXPECT_TRUE(wait_line(app(), "^_.;Z")) << text(app());
  key("ctrl+c");
  expect_clean_run(app(), "echo keys-$((8*8))", "keys-64");
}

TEST_F(TerminalInput, AWriteToAShellThatDoesNotReadWaitsAndFailsWhenTheSessionEnds) {
  auto spawned = call(app(), "pty_spawn", {{"shell", "/bin/sh"}});
  ASSERT_TRUE(spawned.contains("ok")) << spawned;
  auto id = spawned["ok"]["id"];
  EXPECT_EQ(call(app(), "pty_write", {{"id", id}, {"data", "stty raw -echo; exec sleep 1000\n"}}),
            (json{{"ok", nullptr}}));
  std::this_thread::sleep_for(500ms);
  // Far more than the terminal holds: the answer waits for the program to read.
  app().eval("window.__big = window.__OV_API__.invoke('pty_write', {id: " + id.dump() +
             ", data: 'x'.repeat(4 << 20)}).then((v) => ({ok: v}), (e) => ({err: e})); window.__bigDone = null;"
             " window.__big.then((r) => { window.__bigDone = r; }); return true;");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(app().eval("return window.__bigDone;"), json(nullptr)) << "answered before the text was written";
  // The shell's other work goes on meanwhile.
  EXPECT_EQ(call(app(), "pty_resize", {{"id", id}, {"cols", 90}, {"rows", 20}}), (json{{"ok", nullptr}}));
  expect_clean_run(app(), "echo busy-$((9*9))", "busy-81");
  // The session ends before the program read: the write is told so.
  EXPECT_EQ(call(app(), "pty_kill", {{"id", id}}), (json{{"ok", nullptr}}));
  EXPECT_EQ(app().eval("return await window.__big;"), (json{{"err", "Input/output error (os error 5)"}}));
}

}  // namespace
