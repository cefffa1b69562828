// The terminal's shell as its user meets it: typed commands run on a real pseudo-terminal
// and their output comes back into the pane; an ended shell leaves a dead pane that the
// next key closes; and the session commands behave as the page relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "terminal_support.h"

namespace {

using namespace e2e::term;

class TerminalShell : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_app = std::make_unique<e2e::App>(bash());
    wait_ready(*s_app);
  }
  static void TearDownTestSuite() { s_app.reset(); }
  void SetUp() override { ASSERT_TRUE(wait_prompt(app())) << "the focused pane has no running shell"; }
  static e2e::App& app() { return *s_app; }
  static std::unique_ptr<e2e::App> s_app;
};
std::unique_ptr<e2e::App> TerminalShell::s_app;

TEST_F(TerminalShell, TypedCommandsRunAndTheirOutputAppears) {
  // The shell computes the marker, so the echoed command line cannot pass for its output.
  run_line("echo hello-$((6*7))");
  EXPECT_TRUE(wait_line(app(), "hello-42")) << text(app());

  run_line("echo \"[$TERM $COLORTERM $TERM_PROGRAM]\"");
  EXPECT_TRUE(wait_line(app(), "[xterm-256color truecolor OrvelTerminal]")) << text(app());

  // The shell started at the pane's fitted size, not the widget's initial 80 x 24.
  auto size = app().eval("const t = window.__ovTerm.cur.focus.term; return t.rows + ' ' + t.cols;").get<std::string>();
  EXPECT_NE(size, "24 80");
  run_line("stty size");
  EXPECT_TRUE(wait_line(app(), size)) << text(app());

  // Ctrl+C on Linux is the shell's interrupt.
  run_line("sleep 30");
  std::this_thread::sleep_for(300ms);
  key("ctrl+c");
  run_line("echo after-$((1+1))");
  EXPECT_TRUE(wait_line(app(), "after-2", 5s)) << "the interrupt did not reach the shell:\n" << text(app());
}

TEST_F(TerminalShell, SessionCommandsFromThePage) {
  auto spawn = [&] { return call(app(), "pty_spawn", {{"shell", "/bin/sh"}, {"cols", 80}, {"rows", 24}}); };
  app().eval(
      "window.__exits = []; window.__unlistenExit = await window.__OV_API__.listen('pty-exit',"
      " (ev) => { window.__exits.push(ev.payload.id); }); return true;");

  auto a = spawn();
  ASSERT_TRUE(a.contains("ok")) << a;
  EXPECT_EQ(a["ok"]["shell"], "/bin/sh");
  unsigned first = a["ok"]["id"].get<unsigned>();
  EXPECT_GT(first, 0u);
  // A spawn that fails takes no id.
  auto bad = call(app(), "pty_spawn", {{"shell", "/nonexistent/shell"}});
  EXPECT_TRUE(bad.contains("err")) << bad;
  auto b = spawn();
  ASSERT_TRUE(b.contains("ok")) << b;
  unsigned second = b["ok"]["id"].get<unsigned>();
  EXPECT_EQ(second, first + 1);

  EXPECT_EQ(call(app(), "pty_kill", {{"id", 4000000000u}}), (json{{"ok", nullptr}}));
  EXPECT_EQ(call(app(), "pty_write", {{"id", 4000000000u}, {"data", "x"}}), (json{{"err", "no such terminal"}}));
  EXPECT_EQ(call(app(), "pty_resize", {{"id", 4000000000u}, {"cols", 80}, {"rows", 24}}),
            (json{{"err", "no such terminal"}}));
  auto neg = call(app(), "pty_write", {{"id", -1}, {"data", "x"}});
  ASSERT_TRUE(neg.contains("err")) << neg;
  EXPECT_EQ(neg["err"].get<std::string>().rfind("invalid args `id` for command `pty_write`: ", 0), 0u) << neg;

  // One ends by itself, the other is killed: each gives exactly one "pty-exit".
  EXPECT_EQ(call(app(), "pty_write", {{"id", first}, {"data", "exit 3\n"}}), (json{{"ok", nullptr}}));
  EXPECT_EQ(call(app(), "pty_kill", {{"id", second}}), (json{{"ok", nullptr}}));
  std::string both = "return window.__exits.includes(" + std::to_string(first) + ") && window.__exits.includes(" +
                     std::to_string(second) + ");";
  ASSERT_TRUE(app().wait_true(both, 10s)) << app().eval("return window.__exits;");
  std::this_thread::sleep_for(1s);
  auto exits = app().eval("return window.__exits;");
  EXPECT_EQ(std::count(exits.begin(), exits.end(), json(first)), 1) << exits;
  EXPECT_EQ(std::count(exits.begin(), exits.end(), json(second)), 1) << exits;

  // The shell that ended by itself stays a session until it is killed.
  EXPECT_NE(call(app(), "pty_resize", {{"id", first}, {"cols", 90}, {"rows", 20}}),
            (json{{"err", "no such terminal"}}));
  EXPECT_EQ(call(app(), "pty_kill", {{"id", first}}), (json{{"ok", nullptr}}));
  EXPECT_EQ(call(app(), "pty_resize", {{"id", first}, {"cols", 90}, {"rows", 20}}),
            (json{{"err", "no such terminal"}}));
  std::this_thread::sleep_for(300ms);
  exits = app().eval("window.__unlistenExit(); return window.__exits;");
  EXPECT_EQ(std::count(exits.begin(), exits.end(), json(first)), 1) << "a kill after the end sent another exit";

  // The page's own pane went on undisturbed.
  run_line("echo still-$((2+2))");
  EXPECT_TRUE(wait_line(app(), "still-4")) << text(app());
}

TEST_F(TerminalShell, AnEndedShellLeavesADeadPaneThatTheNextKeyCloses) {
  auto old = app().eval("return window.__ovTerm.cur.focus.pty;").get<unsigned>();
  run_line("exit");
  ASSERT_TRUE(app().wait_true("return window.__ovTerm.cur.focus.dead;", 10s)) << text(app());
  EXPECT_TRUE(wait_line(app(), "[The shell has ended \u2014 press any key to close, or open a new tab.]"))
      << text(app());
  EXPECT_TRUE(app().wait_true("return document.querySelector('.tab.on').classList.contains('dead');", 3s));
  // Still a session until the pane closes.
  EXPECT_NE(call(app(), "pty_resize", {{"id", old}, {"cols", 90}, {"rows", 20}}), (json{{"err", "no such terminal"}}));

  // The next key closes the pane; it was the only pane of the only tab, so a fresh tab
  // with a new shell takes its place.
  key("x");
  ASSERT_TRUE(app().wait_true(
      "const T = window.__ovTerm; return T.tabs.length === 1 && T.cur.focus.pty != null && T.cur.focus.pty !== " +
          std::to_string(old) + ";",
      10s));
  EXPECT_EQ(call(app(), "pty_resize", {{"id", old}, {"cols", 90}, {"rows", 20}}), (json{{"err", "no such terminal"}}))
      << "closing the dead pane did not end its session";
  ASSERT_TRUE(wait_prompt(app()));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(wait_prompt(app())) << "the closing key reached a shell: " << text(app());
  EXPECT_TRUE(
      app().wait_true("return document.activeElement.classList.contains('xterm-helper-textarea') &&"
                      " window.__ovTerm.cur.focus.el.contains(document.activeElement);",
                      5s));
  run_line("echo fresh-$((3*3))");
  EXPECT_TRUE(wait_line(app(), "fresh-9")) << text(app());
}

}  // namespace
