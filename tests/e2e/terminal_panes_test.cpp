// Tabs and split panes driven from the keyboard and the pointer: side-by-side and stacked
// splits of at most four panes, each with its own shell; moving between panes and tabs;
// closing a pane, a tab and the last tab; the tab's title, clicks in the tab bar, and
// renaming a tab in a dialog of the window.
#include <gtest/gtest.h>

#include "orvel/test_support/eventually.h"
#include "terminal_support.h"

namespace {

using namespace e2e::term;

std::string pane(int tab, int index) {
  return "window.__ovTerm.tabs[" + std::to_string(tab) + "].panes[" + std::to_string(index) + "]";
}

int pane_count(e2e::App& app, int tab) {
  return app.eval("return window.__ovTerm.tabs[" + std::to_string(tab) + "].panes.length;").get<int>();
}

int focus_index(e2e::App& app) {
  return app.eval("const t = window.__ovTerm.cur; return t.panes.indexOf(t.focus);").get<int>();
}

// Waits until every pane of the current tab runs a shell that has drawn its prompt.
bool all_prompts(e2e::App& app) {
  return app.wait_true(
      "const T = window.__ovTerm; return T.cur.panes.every((p) => p.pty != null && !p.dead && /[#$] "
      "*$/.test(T.text(p)));",
      15s);
}

// Whether the shell still holds the session `id`.
bool session_alive(e2e::App& app, const json& id) {
  return call(app, "pty_resize", {{"id", id}, {"cols", 80}, {"rows", 24}}) != json{{"err", "no such terminal"}};
}

// Waits until the shell no longer holds the session `id` (the page's kill is on its way).
bool session_gone(e2e::App& app, const json& id) {
  for (int i = 0; i < 100; ++i) {
    if (!session_alive(app, id)) return true;
    std::this_thread::sleep_for(30ms);
  }
  return false;
}

TEST(TerminalPanes, SplitsTabsAndClosing) {
  e2e::App app(bash());
  wait_ready(app);

  // Side by side: the first split sets the direction, later ones keep it.
  key("alt+shift+d");
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.cur.panes.length === 2;", 5s));
  key("alt+shift+minus");
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.cur.panes.length === 3;", 5s));
  key("alt+shift+d");
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.cur.panes.length === 4;", 5s));
  ASSERT_TRUE(all_prompts(app)) << app.stderr_text();
  EXPECT_EQ(app.eval("return window.__ovTerm.cur.dir;"), "row");
  EXPECT_EQ(app.eval("return window.__ovTerm.cur.el.classList.contains('col');"), false);
  EXPECT_EQ(app.eval("const r = window.__ovTerm.cur.panes.map((p) => p.el.getBoundingClientRect());"
                     " return r.every((x, i) => i === 0 || (x.left >= r[i - 1].right && x.top === r[0].top));"),
            true)
      << "the panes are not side by side";
  auto ptys = app.eval("return window.__ovTerm.cur.panes.map((p) => p.pty);");
  EXPECT_EQ(ptys, (json{1, 2, 3, 4}));
  EXPECT_EQ(focus_index(app), 3) << "a new pane takes the focus";
  EXPECT_EQ(app.eval("return window.__ovTerm.cur.panes.map((p) => p.el.classList.contains('focus'));"),
            (json{false, false, false, true}));

  // A fifth split is refused, and starts no shell: the next session is number 5. Keys are
  // handled in order, so once the focus has moved on the split key was handled too.
  key("alt+shift+d");
  key("alt+Right");
  ASSERT_TRUE(app.wait_true("const t = window.__ovTerm.cur; return t.panes.indexOf(t.focus) === 0;", 3s));
  EXPECT_EQ(pane_count(app, 0), 4);
  key("alt+Left");
  ASSERT_TRUE(app.wait_true("const t = window.__ovTerm.cur; return t.panes.indexOf(t.focus) === 3;", 3s));

  // Every pane has its own shell; typing goes to the focused one.
  run_line("echo fourth-$((2*2))");
  EXPECT_TRUE(wait_line(app, "fourth-4", 10s, pane(0, 3))) << text(app, pane(0, 3));
  EXPECT_EQ(text(app, pane(0, 0)).find("fourth-4"), std::string::npos);

  // Alt with the arrows moves between panes, wrapping round.
  key("alt+Right");
  EXPECT_TRUE(app.wait_true("const t = window.__ovTerm.cur; return t.panes.indexOf(t.focus) === 0;", 3s));
  key("alt+Left");
  EXPECT_TRUE(app.wait_true("const t = window.__ovTerm.cur; return t.panes.indexOf(t.focus) === 3;", 3s));
  key("alt+Up alt+Up");
  EXPECT_TRUE(app.wait_true("const t = window.__ovTerm.cur; return t.panes.indexOf(t.focus) === 1;", 3s));
  run_line("echo second-$((1+1))");
  EXPECT_TRUE(wait_line(app, "second-2", 10s, pane(0, 1))) << text(app, pane(0, 1));

  // Ctrl+Shift+W closes the focused pane and ends its session; the last pane takes the focus.
  key("ctrl+shift+w");
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.cur.panes.length === 3;", 5s));
  EXPECT_EQ(app.eval("return window.__ovTerm.cur.panes.map((p) => p.pty);"), (json{1, 3, 4}));
  EXPECT_EQ(focus_index(app), 2);
  EXPECT_TRUE(session_gone(app, 2)) << "closing the pane did not end its shell";

  // A new tab, split stacked.
  key("ctrl+shift+t");
  ASSERT_TRUE(app.wait_true("const T = window.__ovTerm; return T.tabs.length === 2 && T.cur === T.tabs[1];", 5s));
  ASSERT_TRUE(wait_prompt(app));
  EXPECT_EQ(app.eval("return window.__ovTerm.cur.focus.pty;"), 5) << "the refused split started a shell";
  key("alt+shift+minus");
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.cur.panes.length === 2;", 5s));
  key("alt+shift+d");
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.cur.panes.length === 3;", 5s));
  ASSERT_TRUE(all_prompts(app));
  EXPECT_EQ(app.eval("return window.__ovTerm.cur.dir;"), "col");
  EXPECT_EQ(app.eval("return window.__ovTerm.cur.el.classList.contains('col');"), true);
  EXPECT_EQ(app.eval("const r = window.__ovTerm.cur.panes.map((p) => p.el.getBoundingClientRect());"
                     " return r.every((x, i) => i === 0 || (x.top >= r[i - 1].bottom && x.left === r[0].left));"),
            true)
      << "the panes are not stacked";
  EXPECT_EQ(app.eval("return [...document.querySelectorAll('#tabs .tab')].map((e) => e.classList.contains('on'));"),
            (json{false, true}));

  // Ctrl+Tab and Ctrl+Shift+Tab go round the tabs.
  key("ctrl+Tab");
  EXPECT_TRUE(app.wait_true("const T = window.__ovTerm; return T.cur === T.tabs[0];", 3s));
  EXPECT_TRUE(app.wait_true("return window.__ovTerm.cur.focus.el.contains(document.activeElement);", 3s))
      << "the tab's focused pane did not get the keyboard back";
  key("ctrl+shift+Tab");
  EXPECT_TRUE(app.wait_true("const T = window.__ovTerm; return T.cur === T.tabs[1];", 3s));
  key("ctrl+shift+Tab");
  EXPECT_TRUE(app.wait_true("const T = window.__ovTerm; return T.cur === T.tabs[0];", 3s));

  // The close box of the second tab ends all three of its shells.
  auto second = app.eval("return window.__ovTerm.tabs[1].panes.map((p) => p.pty);");
  ASSERT_EQ(second.size(), 3u);
  click(app, "#tabs .tab:nth-child(2) .tx");
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.tabs.length === 1;", 5s));
  for (auto& id : second) EXPECT_TRUE(session_gone(app, id)) << "session " << id << " outlived its tab";
  EXPECT_TRUE(session_alive(app, 1));

  // Closing the last tab opens a fresh one at once.
  auto first = app.eval("return window.__ovTerm.tabs[0].panes.map((p) => p.pty);");
  click(app, "#tabs .tab .tx");
  ASSERT_TRUE(
      app.wait_true("const T = window.__ovTerm; return T.tabs.length === 1 && T.cur.panes.length === 1 &&"
                    " T.cur.focus.pty === 8;",
                    10s))
      << app.eval("return window.__ovTerm.tabs.map((t) => t.panes.map((p) => p.pty));");
  for (auto& id : first) EXPECT_TRUE(session_gone(app, id)) << "session " << id << " outlived its tab";
  ASSERT_TRUE(wait_prompt(app));
  run_line("echo fresh-$((4+4))");
  EXPECT_TRUE(wait_line(app, "fresh-8")) << text(app);
}

// The title in the strip of the current tab.
const std::string kStripTitle = "document.querySelector('#tabs .tab.on .tl').textContent";
std::string strip_title(e2e::App& app) { return app.eval("return " + kStripTitle + ";").get<std::string>(); }
// Waits until the strip reads `title` for the current tab.
bool strip_reads(e2e::App& app, const std::string& title) {
  return app.wait_true("return " + kStripTitle + " === " + js_str(title) + ";", 5s);
}

TEST(TerminalPanes, TheTabIsNamedAfterItsFocusedPane) {
  e2e::App app(bash());
  wait_ready(app);
  run_line("printf '\\033]0;title-a\\007'");
  ASSERT_TRUE(strip_reads(app, "title-a"));
  key("alt+shift+d");
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.cur.panes.length === 2;", 5s));
  ASSERT_TRUE(all_prompts(app));
  run_line("printf '\\033]0;title-b\\007'");
  ASSERT_TRUE(strip_reads(app, "title-b")) << strip_title(app);

  // The keyboard and the pointer both move the focus, and the title follows it.
  key("alt+Left");
  ASSERT_TRUE(app.wait_true("const t = window.__ovTerm.cur; return t.panes.indexOf(t.focus) === 0;", 3s));
  EXPECT_TRUE(strip_reads(app, "title-a")) << strip_title(app);
  click_element(app, pane(0, 1) + ".el");
  ASSERT_TRUE(app.wait_true("const t = window.__ovTerm.cur; return t.panes.indexOf(t.focus) === 1;", 3s));
  EXPECT_TRUE(strip_reads(app, "title-b")) << strip_title(app);
}

TEST(TerminalPanes, AClickInTheTabBarLeavesTheKeyboardInThePane) {
  e2e::App app(bash());
  wait_ready(app);
  key("ctrl+shift+t");
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.tabs.length === 2;", 5s));
  ASSERT_TRUE(wait_prompt(app));
  key("ctrl+shift+t");
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.tabs.length === 3;", 5s));
  ASSERT_TRUE(wait_prompt(app));

  // The empty space of the bar, the pane's margin, then the close box of a tab that is
  // not the current one. Each is a point of the page.
  struct Step {
    const char* what;
    std::string point;
  };
  const Step steps[] = {
      {"the bar's empty space",
       "const g = document.querySelector('#tabbar .grow').getBoundingClientRect();"
       " const b = document.getElementById('tabbar').getBoundingClientRect();"
       " return [g.left + g.width / 2, b.top + b.height / 2];"},
      {"the pane's margin",
       "const r = window.__ovTerm.cur.focus.el.getBoundingClientRect(); return [r.left + 3, r.top + 3];"},
      {"the close box of another tab",
       "const r = document.querySelector('#tabs .tab:not(.on) .tx').getBoundingClientRect();"
       " return [r.left + r.width / 2, r.top + r.height / 2];"},
  };
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    auto [ox, oy] = page_origin(app);
    auto at = app.eval(step.point);
    e2e::run_capture({"xdotool", "mousemove", std::to_string(ox + static_cast<int>(at[0].get<double>())),
                      std::to_string(oy + static_cast<int>(at[1].get<double>())), "click", "1"});
    EXPECT_TRUE(app.wait_true("return " + kPaneHasKeyboard + ";", 3s))
        << app.eval("return document.activeElement.outerHTML.slice(0, 80);");
    const std::string tag = "typed-" + std::to_string(++n);
    run_line("echo " + tag + "-$((6*7))");
    EXPECT_TRUE(wait_line(app, tag + "-42")) << text(app);
  }
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.tabs.length === 2;", 3s));

  // The terminal's own keys work at once as well.
  auto before = app.eval("return window.__ovTerm.tabs.indexOf(window.__ovTerm.cur);");
  key("ctrl+Tab");
  EXPECT_TRUE(app.wait_true("return window.__ovTerm.tabs.indexOf(window.__ovTerm.cur) !== " + before.dump() + ";", 3s));
  key("ctrl+shift+w");
  EXPECT_TRUE(app.wait_true("return window.__ovTerm.tabs.length === 1;", 3s));
}

TEST(TerminalPanes, RenameAsksInADialogOfTheWindowOnceTheMenuHasGone) {
  e2e::App app(bash());
  wait_ready(app);
  const std::string main_window = active_window();
  const std::string main_title = e2e::run_capture({"xdotool", "getwindowname", main_window});
  ASSERT_FALSE(main_title.empty());

  click(app, "#tabs .tab.on .tl", 3);
  ASSERT_TRUE(app.wait_true("return !document.getElementById('menu').hidden;", 3s));
  // A point of the menu over the pane, away from where the dialog will be: the window's
  // middle.
  auto [ox, oy] = page_origin(app);
  auto at = app.eval(
      "const m = document.getElementById('menu').getBoundingClientRect();"
      " const s = document.getElementById('stage').getBoundingClientRect();"
      " return [m.left + 12, Math.max(m.top, s.top) + 12];");
  const int x = ox + static_cast<int>(at[0].get<double>());
  const int y = oy + static_cast<int>(at[1].get<double>());
  const auto menu_colour = screen_pixel(x, y);

  click_element(app,
                "[...document.querySelectorAll('#menu button')].find((b) => b.querySelector('.ml').textContent === "
                "'Rename tab')");
  std::string dialog;
  ASSERT_TRUE(orvel::test_support::eventually(
      [&] {
        dialog = active_window();
        return !dialog.empty() && dialog != main_window;
      },
      5s))
      << "no dialog took the keyboard";
  EXPECT_EQ(e2e::run_capture({"xdotool", "getwindowname", dialog}), main_title);
  // Behind the dialog the pane shows again where the menu was.
  std::this_thread::sleep_for(300ms);
  const auto behind = screen_pixel(x, y);
  EXPECT_NE(behind, menu_colour) << "the menu is still painted behind the dialog";

  key("ctrl+a");
  type("  build logs  ");
  key("Return");
  EXPECT_TRUE(app.wait_true("return window.__ovTerm.cur.custom === 'build logs';", 5s));
  EXPECT_EQ(strip_title(app), "build logs");
  EXPECT_TRUE(app.wait_true("return " + kPaneHasKeyboard + ";", 3s));
  run_line("echo renamed-$((3*3))");
  EXPECT_TRUE(wait_line(app, "renamed-9")) << text(app);

  // Cancelled, the name stays.
  click(app, "#tabs .tab.on .tl", 3);
  ASSERT_TRUE(app.wait_true("return !document.getElementById('menu').hidden;", 3s));
  click_element(app,
                "[...document.querySelectorAll('#menu button')].find((b) => b.querySelector('.ml').textContent === "
                "'Rename tab')");
  ASSERT_TRUE(orvel::test_support::eventually([&] { return active_window() != main_window; }, 5s));
  type("other");
  key("Escape");
  ASSERT_TRUE(orvel::test_support::eventually([&] { return active_window() == main_window; }, 5s));
  EXPECT_EQ(app.eval("return window.__ovTerm.cur.custom;"), "build logs");
}

}  // namespace
