// The terminal's own commands as a user gives them with the keyboard and the pointer:
// zoom, search in the output and its marks, copy and paste through the desktop clipboard (with a paste
// that tries to end the bracketed paste early), links that are copied and never opened,
// and settings that are still there after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "terminal_support.h"

namespace {

using namespace e2e::term;

class TerminalFeatures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_app = std::make_unique<e2e::App>(bash());
    wait_ready(*s_app);
  }
  static void TearDownTestSuite() {
    s_app.reset();
    s_previous.reset();
  }
  void SetUp() override {
    // A test that failed half-way may leave a program or a half-typed line behind.
    if (!wait_prompt(app(), 1s)) key("ctrl+c");
    ASSERT_TRUE(wait_prompt(app())) << "the focused pane has no running shell";
  }
  static e2e::App& app() { return *s_app; }
  static std::unique_ptr<e2e::App> s_app;
  static std::unique_ptr<e2e::App> s_previous;  // owns the HOME a restart reuses
};
std::unique_ptr<e2e::App> TerminalFeatures::s_app;
std::unique_ptr<e2e::App> TerminalFeatures::s_previous;

// The font size three ways: the settings, the stored settings, the widget.
json font_sizes(e2e::App& app) {
  return app.eval(
      "const T = window.__ovTerm; const stored = JSON.parse(localStorage.getItem('ov.term.cfg') || '{}');"
      " return [T.cfg.fontSize, stored.fontSize, T.cur.focus.term.options.fontSize];");
}

TEST_F(TerminalFeatures, ZoomStepsClampAndAreStored) {
  key("ctrl+equal");
  EXPECT_TRUE(app().wait_true("return window.__ovTerm.cfg.fontSize === 15;", 3s)) << font_sizes(app());
  std::string many_in;
  for (int i = 0; i < 25; ++i) many_in += "ctrl+equal ";
  key(many_in);
  EXPECT_TRUE(app().wait_true("return window.__ovTerm.cfg.fontSize === 36;", 5s));
  EXPECT_EQ(font_sizes(app()), (json{36, 36, 36}));

  std::string many_out;
  for (int i = 0; i < 30; ++i) many_out += "ctrl+minus ";
  key(many_out);
  EXPECT_TRUE(app().wait_true("return window.__ovTerm.cfg.fontSize === 8;", 5s));
  EXPECT_EQ(font_sizes(app()), (json{8, 8, 8}));

  // The shell is told the new size of its pane.
  auto size = app().eval("const t = window.__ovTerm.cur.focus.term; return t.rows + ' ' + t.cols;").get<std::string>();
  run_line("stty size");
  EXPECT_TRUE(wait_line(app(), size)) << text(app());

  key("ctrl+0");
  EXPECT_TRUE(app().wait_true("return window.__ovTerm.cfg.fontSize === 14;", 3s));
  EXPECT_EQ(font_sizes(app()), (json{14, 14, 14}));
  // None of the zoom keys reached the shell as text.
  run_line("echo zoomed-$((4*4))");
  EXPECT_TRUE(wait_line(app(), "zoomed-16")) << text(app());
}

TEST_F(TerminalFeatures, SearchFindsTextInTheOutput) {
  run_line("echo needle-$((5*5)) haystack");
  ASSERT_TRUE(wait_line(app(), "needle-25 haystack")) << text(app());

  key("ctrl+shift+f");
  ASSERT_TRUE(
      app().wait_true("return !document.getElementById('findbar').hidden &&"
                      " document.activeElement === document.getElementById('findInput');",
                      3s));
  type("needle-25");
  // The match is selected in the pane.
  EXPECT_TRUE(app().wait_true("return window.__ovTerm.cur.focus.term.getSelection() === 'needle-25';", 3s))
      << app().eval("return window.__ovTerm.cur.focus.term.getSelection();");

  // Matching case: the upper-case text matches nothing; without it, it does again.
  app().eval("window.__ovTerm.cur.focus.term.clearSelection(); return true;");
  app().eval("const i = document.getElementById('findInput'); i.value = ''; return true;");
  type("NEEDLE");
  EXPECT_TRUE(app().wait_true("return window.__ovTerm.cur.focus.term.getSelection() === 'needle';", 3s));
  click(app(), "#findCase");
  EXPECT_TRUE(app().wait_true("return document.getElementById('findCase').classList.contains('on');", 3s));
  app().eval("window.__ovTerm.cur.focus.term.clearSelection(); return true;");
  app().eval("document.getElementById('findInput').focus(); return true;");
  key("Return");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(app().eval("return window.__ovTerm.cur.focus.term.hasSelection();").get<bool>());
  click(app(), "#findCase");

  // Escape closes the bar and gives the keyboard back to the pane.
  app().eval("document.getElementById('findInput').focus(); return true;");
  key("Escape");
  EXPECT_TRUE(
      app().wait_true("return document.getElementById('findbar').hidden &&"
                      " window.__ovTerm.cur.focus.el.contains(document.activeElement);",
                      3s));
  run_line("echo found-$((6*6))");
  EXPECT_TRUE(wait_line(app(), "found-36")) << text(app());
}

// `colour` (#rrggbbaa) as it shows over the opaque `under` (#rrggbb).
std::array<int, 3> over(const std::string& colour, const std::string& under) {
  auto byte = [](const std::string& s, size_t at) { return std::stoi(s.substr(at, 2), nullptr, 16); };
  double alpha = byte(colour, 7) / 255.0;
  std::array<int, 3> out{};
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<int>(std::lround(byte(colour, 1 + 2 * i) * alpha + byte(under, 1 + 2 * i) * (1 - alpha)));
  return out;
}

// The WCAG contrast ratio of two colours.
double contrast(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  auto luminance = [](const std::array<int, 3>& c) {
    double l[3];
    for (int i = 0; i < 3; ++i) {
      double v = c[i] / 255.0;
      l[i] = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
  };
  double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST_F(TerminalFeatures, SearchMarksShowInTheirColoursAndInTheRuler) {
  key("ctrl+l");
  run_line("clear; echo mark-one; echo mark-two; echo mark-three");
  ASSERT_TRUE(wait_line(app(), "mark-three")) << text(app());
  key("ctrl+shift+f");
  ASSERT_TRUE(app().wait_true("return document.activeElement === document.getElementById('findInput');", 3s));
  type("mark-t");
  ASSERT_TRUE(app().wait_true("return " + kFocus + ".term.getSelection() === 'mark-t';", 3s));
  // Each cell of the output lines as drawn: its text, background and colour.
  const std::string cells =
      "const p = " + kFocus +
      "; const out = {};"
      " for (const row of p.el.querySelectorAll('.xterm-rows > div')) { const line = row.textContent.trimEnd();"
      "   if (!/^mark-t/.test(line)) continue;"
      "   out[line] = [...row.querySelectorAll('span')].filter((s) => s.textContent.trim()).slice(0, 6).map((s) => {"
      "     const c = (v) => v.match(/\\d+/g).slice(0, 3).map(Number);"
      "     const cs = getComputedStyle(s); return [c(cs.backgroundColor), c(cs.color)]; }); }"
      " return out;";
  // Scheme "campbell": background #0c0c0c.
  const auto match = over("#f6c34366", "#0c0c0c");
  const auto active = over("#ff8c00aa", "#0c0c0c");
  auto drawn = app().eval(cells);
  ASSERT_TRUE(drawn.contains("mark-two") && drawn.contains("mark-three")) << drawn;
  // Searching forwards from the end, the active match is the first one after the top.
  auto first_bg = [&](const std::string& line) { return drawn[line][0][0].get<std::array<int, 3>>(); };
  const std::string active_line = first_bg("mark-two") == active ? "mark-two" : "mark-three";
  const std::string other_line = active_line == "mark-two" ? "mark-three" : "mark-two";
  for (const auto& [line, want] : {std::pair{active_line, active}, std::pair{other_line, match}}) {
    SCOPED_TRACE(line);
    auto row = drawn[line];
    ASSERT_EQ(row.size(), 6u) << drawn;
    for (const auto& cell : row) {
      const auto background = cell[0].get<std::array<int, 3>>();
      const auto foreground = cell[1].get<std::array<int, 3>>();
      EXPECT_EQ(background, want) << drawn;
      // The text stays readable on its mark (on an opaque yellow it was about 1:1).
      EXPECT_GE(contrast(background, foreground), 2.5) << cell;
    }
  }
  // The ruler beside the scroll bar marks both, the active one in its own colour.
  const std::string ruler =
      "const c = " + kFocus +
      ".el.querySelector('.xterm-decoration-overview-ruler'); if (!c) return [];"
      " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; const seen = new Set();"
      " for (let i = 0; i < d.length; i += 4) if (d[i + 3] === 255) seen.add('#' + [d[i], d[i + 1], d[i + 2]]"
      "   .map((v) => v.toString(16).padStart(2, '0')).join('')); return [...seen];";
  EXPECT_TRUE(app().wait_true("const seen = (() => { " + ruler +
                                  " })();"
                                  " return seen.includes('#f6c343') && seen.includes('#ff8c00');",
                              3s))
      << app().eval(ruler);

  // The next match becomes the active one; closing the bar takes the marks away.
  key("Return");
  std::this_thread::sleep_for(300ms);
  drawn = app().eval(cells);
  EXPECT_EQ(first_bg(other_line), active) << drawn;
  EXPECT_EQ(first_bg(active_line), match) << drawn;
  click(app(), "#findClose");
  ASSERT_TRUE(app().wait_true("return document.getElementById('findbar').hidden;", 3s));
  std::this_thread::sleep_for(200ms);
  drawn = app().eval(cells);
  EXPECT_NE(first_bg("mark-two"), match) << drawn;
  EXPECT_NE(first_bg("mark-two"), active) << drawn;
  EXPECT_NE(first_bg("mark-three"), active) << drawn;
}

TEST_F(TerminalFeatures, CopyAndPasteThroughTheDesktopClipboard) {
  run_line("echo copy-$((8*8))");
  ASSERT_TRUE(wait_line(app(), "copy-64")) << text(app());

  // Without a selection the copy key copies nothing and does not reach the shell.
  set_clipboard("before");
  app().eval("window.__ovTerm.cur.focus.term.clearSelection(); return true;");
  key("ctrl+shift+c");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(clipboard(), "before");
  EXPECT_TRUE(app().eval("return document.getElementById('toast').hidden;").get<bool>());

  // Select the output line and copy it: the desktop clipboard has it, the toast says so.
  app().eval(
      "const p = window.__ovTerm.cur.focus; const b = p.term.buffer.active;"
      " for (let i = b.length - 1; i >= 0; i--) { if (b.getLine(i).translateToString(true) === 'copy-64') {"
      " p.term.selectLines(i, i); break; } } return p.term.getSelection();");
  key("ctrl+shift+c");
  for (int i = 0; i < 100 && clipboard() != "copy-64"; ++i) std::this_thread::sleep_for(30ms);
  EXPECT_EQ(clipboard(), "copy-64");
  EXPECT_TRUE(app().wait_true(
      "const t = document.getElementById('toast'); return !t.hidden && t.textContent === 'Copied.';", 3s));

  // Text another program put on the clipboard is pasted into the shell.
  set_clipboard("echo pasted-$((9*9))");
  key("ctrl+shift+v");
  ASSERT_TRUE(
      app().wait_true("return window.__ovTerm.text(window.__ovTerm.cur.focus).includes('echo pasted-$((9*9))');", 5s))
      << text(app());
  key("Return");
  EXPECT_TRUE(wait_line(app(), "pasted-81")) << text(app());
}

TEST_F(TerminalFeatures, APasteCannotEndTheBracketedPasteEarly) {
  // cat -v shows the bytes the shell side receives; the program asks for bracketed
  // pastes itself, as an editor would.
  run_line("printf '\\e[?2004h'; cat -v");
  ASSERT_TRUE(app().wait_true("return window.__ovTerm.cur.focus.term.modes.bracketedPasteMode;", 5s));
  set_clipboard(
      "A\x1b[201~B\xc2\x9b"
      "201~C");
  key("ctrl+shift+v");
  key("Return");
  // The paste arrives as one bracketed piece with the planted end marks removed.
  EXPECT_TRUE(wait_line(app(), "^[[200~ABC^[[201~")) << text(app());
  EXPECT_EQ(text(app()).find("[201~B"), std::string::npos) << text(app());
  key("ctrl+c");
  run_line("printf '\\e[?2004l'; echo done-$((2*5))");
  EXPECT_TRUE(wait_line(app(), "done-10")) << text(app());
}

TEST_F(TerminalFeatures, ALinkInTheOutputIsCopiedNeverOpened) {
  const std::string link = "https://example.invalid/docs?x=1";
  key("ctrl+l");
  run_line("clear; printf '%s\\n' '" + link + "'");
  ASSERT_TRUE(wait_line(app(), link)) << text(app());
  std::string before = app().address();
  set_clipboard("none");

  // The pointer over the first cell of the link's line, then a click.
  auto [ox, oy] = page_origin(app());
  auto at = app().eval(
      "const p = window.__ovTerm.cur.focus; const b = p.term.buffer.active; let row = -1;"
      " for (let i = 0; i < p.term.rows; i++) { const l = b.getLine(b.viewportY + i);"
      " if (l && l.translateToString(true) === " +
      js_str(link) +
      ") row = i; }"
      " const screen = p.el.querySelector('.xterm-screen').getBoundingClientRect();"
      " const w = screen.width / p.term.cols, h = screen.height / p.term.rows;"
      " return [screen.left + w * 3.5, screen.top + h * (row + 0.5), row];");
  ASSERT_GE(at[2].get<int>(), 0) << text(app());
  int x = ox + static_cast<int>(at[0].get<double>());
  int y = oy + static_cast<int>(at[1].get<double>());
  e2e::run_capture({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  std::this_thread::sleep_for(200ms);
  e2e::run_capture({"xdotool", "mousemove", std::to_string(x + 2), std::to_string(y)});
  std::this_thread::sleep_for(200ms);
  e2e::run_capture({"xdotool", "click", "1"});

  for (int i = 0; i < 100 && clipboard() != link; ++i) std::this_thread::sleep_for(30ms);
  EXPECT_EQ(clipboard(), link);
  EXPECT_TRUE(app().wait_true("const t = document.getElementById('toast'); return !t.hidden && t.textContent === " +
                                  js_str("Link copied (this app works offline and does not open a browser).") + ";",
                              3s));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(app().address(), before) << "the page went to the link";
}

// Runs last: it restarts the shared application.
TEST_F(TerminalFeatures, SavedSettingsSurviveARestart) {
  key("ctrl+comma");
  ASSERT_TRUE(app().wait_true("return !document.getElementById('scrim').hidden;", 3s));
  app().eval(
      "const set = (id, v) => { const e = document.getElementById(id); e.value = v;"
      " e.dispatchEvent(new Event('change', {bubbles: true})); };"
      " set('sScheme', 'solarizedlight'); set('sLang', 'de'); set('sSize', '99'); set('sScroll', '5');"
      " document.getElementById('sCopySel').checked = true;"
      " document.getElementById('sSave').scrollIntoView({block: 'nearest'}); return true;");
  click(app(), "#sSave");
  ASSERT_TRUE(app().wait_true("return document.getElementById('scrim').hidden;", 3s));
  auto saved = app().eval("return JSON.parse(localStorage.getItem('ov.term.cfg'));");
  EXPECT_EQ(saved["scheme"], "solarizedlight") << saved;
  EXPECT_EQ(saved["lang"], "de") << saved;
  // Out-of-range numbers are kept within their bounds.
  EXPECT_EQ(saved["fontSize"], 36) << saved;
  EXPECT_EQ(saved["scrollback"], 1000) << saved;
  EXPECT_EQ(saved["copyOnSelect"], true) << saved;
  EXPECT_EQ(app().eval("return document.documentElement.lang;"), "de");

  e2e::Launch again = bash();
  again.home = app().home();
  s_app->stop();
  s_previous = std::move(s_app);
  s_app = std::make_unique<e2e::App>(again);
  auto& second = s_app;
  wait_ready(*second);
  auto cfg = second->eval("return window.__ovTerm.cfg;");
  EXPECT_EQ(cfg["scheme"], "solarizedlight") << cfg;
  EXPECT_EQ(cfg["fontSize"], 36) << cfg;
  EXPECT_EQ(cfg["scrollback"], 1000) << cfg;
  EXPECT_EQ(cfg["copyOnSelect"], true) << cfg;
  EXPECT_EQ(second->eval("return window.__ovTerm.lang;"), "de");
  EXPECT_EQ(second->eval("return document.documentElement.lang;"), "de");
  EXPECT_EQ(second->eval("return window.__ovTerm.cur.focus.term.options.fontSize;"), 36);
  EXPECT_EQ(second->eval("return document.getElementById('newTab').title;"), "Neue Registerkarte");
}

}  // namespace
