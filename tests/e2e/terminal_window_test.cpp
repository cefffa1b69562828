// The terminal in its window: the page never scrolls as a whole, not even right to left;
// every row the shell is told about is fully visible at any window size and zoom; wide
// characters take the cells the shell's programs count; and a minimised window keeps its
// page's timers, which carry the shells' output into the widgets.
#include <gtest/gtest.h>

#include "terminal_support.h"

namespace {

using namespace e2e::term;

// The page as a whole is where it belongs: nothing scrolled, nothing wider than the window,
// the tab bar and the "+" button inside it.
void expect_page_in_place(e2e::App& app, const std::string& when) {
  auto at = app.eval(
      "const bar = document.getElementById('tabbar').getBoundingClientRect();"
      " const plus = document.getElementById('newTab').getBoundingClientRect();"
      " return {scrollX: Math.round(scrollX), scrollY: Math.round(scrollY),"
      " wide: document.documentElement.scrollWidth > innerWidth,"
      " bar: bar.left >= 0 && bar.right <= innerWidth && bar.top >= 0,"
      " plus: plus.left >= 0 && plus.right <= innerWidth};");
  EXPECT_EQ(at, (json{{"scrollX", 0}, {"scrollY", 0}, {"wide", false}, {"bar", true}, {"plus", true}})) << when;
}

TEST(TerminalWindow, TheRightToLeftPageNeverScrollsAsAWhole) {
  e2e::App app(bash(e2e::Launch{.env = {{"LANG", "fa_IR.UTF-8"}}}));
  wait_ready(app);
  ASSERT_EQ(app.eval("return document.documentElement.dir;"), "rtl");
  expect_page_in_place(app, "at start");

  // The last shell ends and a key opens a new tab.
  run_line("exit");
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.cur.focus.dead;", 10s));
  key("x");
  ASSERT_TRUE(wait_prompt(app));
  ASSERT_TRUE(app.wait_true("return " + kPaneHasKeyboard + ";", 5s));
  expect_page_in_place(app, "after the new tab");

  // A program that redraws the whole screen, then a larger window.
  run_line("seq 1 300 | less");
  ASSERT_TRUE(app.wait_true("return /^\\(END\\)|^:/m.test(window.__ovTerm.text(window.__ovTerm.cur.focus));", 10s))
      << text(app);
  const std::string window = active_window();
  resize_window(window, 900, 600);
  resize_window(window, 1300, 800);
  std::this_thread::sleep_for(500ms);
  expect_page_in_place(app, "after growing the window");
  key("q");
  ASSERT_TRUE(wait_prompt(app));
}

TEST(TerminalWindow, EveryRowTheShellIsToldAboutIsFullyVisible) {
  e2e::App app(bash());
  wait_ready(app);
  const std::string window = active_window();
  // The widget's rows against the space inside the pane's padding, and the shell's size.
  auto check = [&](const std::string& when) {
    auto fit = app.eval(
        "const p = window.__ovTerm.cur.focus; const s = p.el.querySelector('.xterm-screen').getBoundingClientRect();"
        " const pane = p.el.getBoundingClientRect(); const cs = getComputedStyle(p.el);"
        " return {rows: p.term.rows, cols: p.term.cols,"
        " below: s.bottom - (pane.bottom - parseFloat(cs.paddingBottom)),"
        " beside: s.right - (pane.right - parseFloat(cs.paddingRight))};");
    EXPECT_LE(fit["below"].get<double>(), 0.5) << when << ": the last row is cut off " << fit;
    EXPECT_LE(fit["beside"].get<double>(), 0.5) << when << ": the last column is cut off " << fit;
    run_line("clear; stty size");
    EXPECT_TRUE(wait_line(app, std::to_string(fit["rows"].get<int>()) + " " + std::to_string(fit["cols"].get<int>())))
        << when << ": the shell was told another size\n"
        << text(app);
  };
  for (auto [w, h] : std::vector<std::pair<int, int>>{{900, 600}, {1000, 700}, {1100, 650}, {1200, 800}}) {
    resize_window(window, w, h);
    ASSERT_TRUE(app.wait_true(
        "return innerWidth === " + std::to_string(w) + " && innerHeight === " + std::to_string(h) + ";", 5s))
        << app.eval("return [innerWidth, innerHeight];");
    std::this_thread::sleep_for(300ms);
    check(std::to_string(w) + "x" + std::to_string(h));
  }
  key("ctrl+equal ctrl+equal");
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.cfg.fontSize === 16;", 3s));
  std::this_thread::sleep_for(300ms);
  check("1200x800 after two zoom steps");
}

TEST(TerminalWindow, WideCharactersTakeTheCellsProgramsCount) {
  e2e::App app(bash());
  wait_ready(app);
  // Three faces (U+1F600) and three CJK characters, each two cells wide, then a bar.
  run_line(
      "clear; printf "
      "'\\360\\237\\230\\200\\360\\237\\230\\200\\360\\237\\230\\200|\\n\\344\\270\\255\\346\\226\\207\\345\\255\\227|"
      "\\n'");
  ASSERT_TRUE(wait_line(app, "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97|")) << text(app);
  auto cells = app.eval(
      "const b = window.__ovTerm.cur.focus.term.buffer.active; const out = {};"
      " for (let i = 0; i < b.length; i++) { const l = b.getLine(i); const s = l.translateToString(true);"
      " if (s.endsWith('|') && !s.includes('printf')) out[s.startsWith('\\u4e2d') ? 'cjk' : 'emoji'] ="
      " [...Array(8).keys()].findIndex((x) => l.getCell(x) && l.getCell(x).getChars() === '|'); }"
      " return out;");
  EXPECT_EQ(cells, (json{{"cjk", 6}, {"emoji", 6}})) << text(app);
}

// Runs nested zero-delay timers for a while: how many ran per second.
double timer_rate(e2e::App& app) {
  return app
      .eval(
          "const t0 = performance.now(); let n = 0; await new Promise((r) => { const step = () => { n++;"
          " if (performance.now() - t0 > 1500) r(); else setTimeout(step, 0); }; step(); });"
          " return n / ((performance.now() - t0) / 1000);")
      .get<double>();
}

TEST(TerminalWindow, AMinimisedWindowKeepsItsPageTimersRunning) {
  // The widget takes text in slices between zero-delay timers; were a hidden page's timers
  // throttled to one a second, its shells' output would crawl.
  e2e::App app(bash());
  wait_ready(app);
  double visible = timer_rate(app);
  e2e::run_capture({"xdotool", "windowminimize", "--sync", active_window()});
  ASSERT_TRUE(app.wait_true("return document.visibilityState === 'hidden';", 5s));
  double hidden = timer_rate(app);
  EXPECT_GT(hidden, visible / 4) << "timers per second: visible " << visible << ", minimised " << hidden;

  // And the output of a shell in the minimised window arrives whole.
  app.eval(
      "const T = window.__ovTerm; window.__OV_API__.invoke('pty_write', {id: T.cur.focus.pty,"
      " data: 'clear; seq 1 200000; echo seq-done-$((4*5))\\r'}); return true;");
  EXPECT_TRUE(wait_line(app, "seq-done-20", 60s)) << text(app);
  EXPECT_TRUE(wait_line(app, "200000", 1s)) << text(app);
}

}  // namespace
