// The clipboard as the terminal and other pages meet it: the terminal pastes text that
// desktop programs offer in any of their forms, a middle click pastes the primary
// selection as it is at the click, and only the application's own page may
// read the clipboard from script; a frame of a site, or a site in the window itself,
// gets the engine's default (no reading without the user).
#include <gtest/gtest.h>

#include "orvel/build_settings.h"
#include "orvel/test_support/eventually.h"
#include "platform_pages.h"
#include "terminal_support.h"

namespace {

using namespace e2e::term;

TEST(TerminalClipboard, PasteTakesEveryTextFormOfTheClipboardWithTheSameCleaning) {
  e2e::App app(bash());
  wait_ready(app);
  struct Case {
    const char* target;
    std::string offered;   // as the owner offers it
    std::string expected;  // the line the shell then prints
  };
  // The planted end mark would end a bracketed paste early; it goes on every route.
  const std::vector<Case> cases = {
      {"UTF8_STRING", "echo utf8-\xc3\xa9-$((6*7))\x1b[201~", "utf8-\xc3\xa9-42"},
      {"text/plain;charset=utf-8", "echo plain-\xc3\xa9-$((6*7))\x1b[201~", "plain-\xc3\xa9-42"},
      // STRING is Latin-1: the byte E9 is the letter \xc3\xa9.
      {"STRING", "echo latin-\xe9-$((6*7))\x1b[201~", "latin-\xc3\xa9-42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_TRUE(wait_prompt(app));
    set_clipboard(c.offered, c.target);
    key("ctrl+shift+v");
    ASSERT_TRUE(app.wait_true("return window.__ovTerm.text(window.__ovTerm.cur.focus).includes(" +
                                  js_str("echo " + c.expected.substr(0, c.expected.size() - 2) + "$((6*7))") + ");",
                              5s))
        << "nothing was pasted:\n"
        << text(app);
    key("Return");
    EXPECT_TRUE(wait_line(app, c.expected)) << text(app);
    EXPECT_EQ(text(app).find("[201~"), std::string::npos) << text(app);
  }
}

// Where the middle of the focused pane is on the screen.
std::pair<int, int> pane_middle(e2e::App& app) {
  auto [ox, oy] = page_origin(app);
  auto r = app.eval("const r = " + kFocus +
                    ".el.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];");
  return {ox + static_cast<int>(r[0].get<double>()), oy + static_cast<int>(r[1].get<double>())};
}

void middle_click(e2e::App& app) {
  auto [x, y] = pane_middle(app);
  e2e::run_capture({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "2"});
}

TEST(TerminalClipboard, AMiddleClickPastesThePrimarySelectionAsItIsAtTheClick) {
  e2e::App app(bash());
  wait_ready(app);
  run_line("clear; echo pane-word");
  ASSERT_TRUE(wait_line(app, "pane-word"));

  // Selecting in the pane makes it the primary selection.
  auto [ox, oy] = page_origin(app);
  auto at =
      app.eval("const p = " + kFocus +
               "; const b = p.term.buffer.active; let row = -1;"
               " for (let i = 0; i < p.term.rows; i++) { const l = b.getLine(b.viewportY + i);"
               " if (l && l.translateToString(true) === 'pane-word') row = i; }"
               " const s = p.el.querySelector('.xterm-screen').getBoundingClientRect();"
               " return [s.left + (s.width / p.term.cols) * 2.5, s.top + (s.height / p.term.rows) * (row + 0.5)];");
  e2e::run_capture({"xdotool", "mousemove", std::to_string(ox + static_cast<int>(at[0].get<double>())),
                    std::to_string(oy + static_cast<int>(at[1].get<double>())), "click", "--repeat", "2", "--delay",
                    "80", "1"});
  EXPECT_TRUE(orvel::test_support::eventually([] { return clipboard("primary") == "pane-word"; }, 3s))
      << clipboard("primary");

  // Another program selects text; the clipboard holds something else again.
  set_clipboard("echo from-the-clipboard", "UTF8_STRING");
  set_clipboard("echo primary-$((3*3))\x1b[201~", "UTF8_STRING", "primary");
  middle_click(app);
  ASSERT_TRUE(app.wait_true("return window.__ovTerm.text(" + kFocus + ").includes('echo primary-$((3*3))');", 5s))
      << text(app);
  EXPECT_EQ(text(app).find("pane-word", text(app).find("primary-")), std::string::npos) << text(app);
  EXPECT_EQ(text(app).find("from-the-clipboard"), std::string::npos) << text(app);
  key("Return");
  EXPECT_TRUE(wait_line(app, "primary-9")) << text(app);

  // A program that asked for bracketed pastes gets one, cleaned like every paste.
  run_line("clear; printf '\\e[?2004h'; cat -v");
  ASSERT_TRUE(app.wait_true("return " + kFocus + ".term.modes.bracketedPasteMode;", 5s));
  set_clipboard("A\x1b[201~B", "UTF8_STRING", "primary");
  middle_click(app);
  key("Return");
  EXPECT_TRUE(wait_line(app, "^[[200~AB^[[201~")) << text(app);

  // An empty primary selection pastes nothing.
  set_clipboard("", "UTF8_STRING", "primary");
  middle_click(app);
  type("Z");
  key("Return");
  EXPECT_TRUE(wait_line(app, "Z")) << text(app);

  // A program that reads the mouse gets the middle click instead.
  key("ctrl+c");
  run_line("clear; printf '\\e[?1000h\\e[?1006h'; cat -v");
  ASSERT_TRUE(app.wait_true("return " + kFocus + ".term.modes.mouseTrackingMode !== 'none';", 5s));
  set_clipboard("not-for-the-program", "UTF8_STRING", "primary");
  middle_click(app);
  type("Q");
  key("Return");
  EXPECT_TRUE(app.wait_true("return /\\^\\[\\[<1;\\d+;\\d+M.*Q$/m.test(window.__ovTerm.text(" + kFocus + "));", 5s))
      << text(app);
  EXPECT_EQ(text(app).find("not-for-the-program"), std::string::npos) << text(app);
  key("ctrl+c");
  run_line("printf '\\e[?1006l\\e[?1000l\\e[?2004l'; echo done-$((2*5))");
  EXPECT_TRUE(wait_line(app, "done-10")) << text(app);
}

// The own page pastes from script, as its paste key does; `doc` is the page expression
// of the document that tries.
std::string paste_probe(const std::string& doc) {
  return "const d = " + doc +
         "; const ta = d.createElement('textarea'); d.body.appendChild(ta); ta.focus(); let got = null;"
         " const h = (e) => { got = e.clipboardData.getData('text/plain'); e.preventDefault(); };"
         " d.addEventListener('paste', h, true); const ran = d.execCommand('paste');"
         " d.removeEventListener('paste', h, true); ta.remove(); return {ran, got};";
}

TEST(TerminalClipboard, OnlyTheApplicationsOwnPageReadsTheClipboardFromScript) {
  const std::string app_host = orvel::settings::kAppHost;
  e2e::PlatformPages pages({app_host, "other.example"});
  ASSERT_TRUE(pages.ready());
  // A page that tries both ways to read the clipboard without the user, and reports.
  const std::string probe =
      "<textarea id=t></textarea><script>"
      "const ta = document.getElementById('t'); ta.focus(); let got = null;"
      " document.addEventListener('paste', (e) => { got = e.clipboardData.getData('text/plain'); });"
      " const ran = document.execCommand('paste');"
      " window.__probe = navigator.clipboard.readText().then((t) => ({ran, got, read: t}),"
      "   (e) => ({ran, got, read: null}));"
      " window.__probe.then((r) => { if (parent !== window) parent.postMessage(r, '*'); });"
      "</script>";
  pages.put(app_host, "/probe.html", probe);
  pages.put("other.example", "/probe.html", probe);
  e2e::App app(bash(e2e::Launch{.env = pages.env()}));
  wait_ready(app);
  const std::string secret = "clipboard-secret-31337";
  set_clipboard(secret, "UTF8_STRING");

  EXPECT_EQ(app.eval(paste_probe("document")), (json{{"ran", true}, {"got", secret}})) << "the own page";

  // A frame of a site, the platform's own included, reads nothing.
  for (const std::string& host : {std::string("other.example"), app_host}) {
    auto got = app.eval(
        "return await new Promise((resolve) => {"
        " window.addEventListener('message', (e) => resolve(e.data), {once: true});"
        " const f = document.createElement('iframe'); f.src = " +
        js_str("https://" + host + "/probe.html") + "; document.body.appendChild(f); });");
    EXPECT_EQ(got, (json{{"ran", false}, {"got", nullptr}, {"read", nullptr}})) << host;
  }

  // A site shown in the window itself reads nothing either.
  app.eval("location.href = 'https://other.example/probe.html'; return true;");
  ASSERT_TRUE(app.wait_true("return location.host === 'other.example' && !!window.__probe;", 20s));
  EXPECT_EQ(app.eval("return await window.__probe;"), (json{{"ran", false}, {"got", nullptr}, {"read", nullptr}}));

  // Decided per page: the own page, loaded again, pastes again.
  app.eval("history.back(); return true;");
  ASSERT_TRUE(app.wait_true("return location.protocol === 'ov:' && !!window.__ovTerm;", 20s));
  EXPECT_EQ(app.eval(paste_probe("document")), (json{{"ran", true}, {"got", secret}})) << "the own page again";
}

}  // namespace
