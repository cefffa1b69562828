// Where a user's keys and text go: the settings sheet and the menus hold the keyboard and
// give it back to the pane, keys the engine would take for itself reach the program,
// text that comes through the input method (dead keys, characters the keyboard map does
// not hold, compositions) arrives exactly once, and text written to a shell that does not
// read waits for it instead of being taken on trust.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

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

// The bytes of `text` as lower-case hex, two digits each.
std::string hex(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Starts a reader of one line that prints the line's bytes as hex, prefixed by "hex:".
void read_one_line(e2e::App& app) {
  run_line("IFS= read -r l; printf 'hex:%s\\n' \"$(printf '%s' \"$l\" | od -An -tx1 | tr -d ' \\n')\"");
  std::this_thread::sleep_for(200ms);
  ASSERT_FALSE(app.eval("return window.__ovTerm.cur.focus.dead;").get<bool>());
}

TEST_F(TerminalInput, TextTheInputMethodDeliversArrivesExactlyOnce) {
  // xdotool types what the keyboard map lacks by mapping a spare key to it: the engine
  // then delivers it through its input method, as it does for dead keys and for the
  // keysyms of text expanders.
  struct Case {
    const char* what;
    std::function<void()> enter;
    std::string expected;
  };
  const Case cases[] = {
      {"typed text with letters, CJK and an emoji",
       [] { type("A \xc3\xa4\xc3\xb6\xc3\xbc \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 B"); },
       "A \xc3\xa4\xc3\xb6\xc3\xbc \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 B"},
      {"dead keys", [] { key("dead_diaeresis a dead_acute e space dead_circumflex o"); }, "\xc3\xa4\xc3\xa9 \xc3\xb4"},
      {"emoji between plain keys", [] { type("x\xf0\x9f\x98\x80y\xf0\x9f\x8e\x89z"); },
       "x\xf0\x9f\x98\x80y\xf0\x9f\x8e\x89z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    read_one_line(app());
    c.enter();
    key("Return");
    EXPECT_TRUE(wait_line(app(), "hex:" + hex(c.expected))) << text(app());
    ASSERT_TRUE(wait_prompt(app()));
  }
}

// Drives the engine's composition events in the page, as an input method makes them:
// `steps` are the texts shown while composing, then the commit in one of the engine's two
// shapes, or a cancel.
std::string compose_script(const std::vector<std::string>& steps, const std::string& commit, const std::string& shape) {
  json preedits = steps;
  return "const ta = window.__ovTerm.cur.focus.term.textarea; ta.focus();"
         " const pause = () => new Promise((r) => setTimeout(r, 30));"
         " const key = () => { const e = new KeyboardEvent('keydown', {key: 'Process', bubbles: true, cancelable: "
         "true});"
         "   Object.defineProperty(e, 'keyCode', {get: () => 229}); ta.dispatchEvent(e); };"
         " const fire = (type, init) => ta.dispatchEvent(type.startsWith('composition')"
         "   ? new CompositionEvent(type, Object.assign({bubbles: true}, init))"
         "   : new InputEvent(type, Object.assign({bubbles: true}, init)));"
         " const base = ta.value; const preedits = " +
         preedits.dump() + "; const commit = " + js_str(commit) + "; const shape = " + js_str(shape) +
         "; const seen = [];"
         " key(); fire('compositionstart', {data: ''});"
         " for (const p of preedits) { key(); fire('compositionupdate', {data: p}); ta.value = base + p;"
         "   fire('input', {inputType: 'insertCompositionText', data: p, isComposing: true}); await pause();"
         "   const shown = window.__ovTerm.cur.focus.el.querySelector('.preedit'); seen.push(shown ? shown.textContent "
         ": null); }"
         " key();"
         " if (shape === 'engine') {"
         "   ta.value = base; fire('input', {inputType: 'deleteCompositionText', isComposing: true});"
         "   fire('compositionend', {data: ''}); await pause();"
         "   ta.value = base + commit; fire('input', {inputType: 'insertFromComposition', data: commit});"
         "   fire('compositionend', {data: commit});"
         " } else if (shape === 'plain') {"
         "   ta.value = base + commit; fire('input', {inputType: 'insertCompositionText', data: commit, isComposing: "
         "true});"
         "   fire('compositionend', {data: commit});"
         " } else { ta.value = base; fire('input', {inputType: 'deleteCompositionText', isComposing: true});"
         "   fire('compositionend', {data: ''}); }"
         " await pause(); return seen;";
}

TEST_F(TerminalInput, AnInputMethodsCompositionArrivesOnceWhenCommitted) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::string commit, shape, expected;
  };
  const Case cases[] = {
      {"the engine's commit",
       {"n", "\xe3\x81\xab", "\xe3\x81\xab\xe3\x81\xbb"},
       "\xe6\x97\xa5\xe6\x9c\xac",
       "engine",
       "before \xe6\x97\xa5\xe6\x9c\xac"},
      {"a commit in the composition's last text",
       {"s", "\xed\x95\x9c"},
       "\xed\x95\x9c",
       "plain",
       "before \xed\x95\x9c"},
      {"a cancelled composition", {"x", "xy"}, "", "cancel", "before "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    read_one_line(app());
    type("before ");
    std::this_thread::sleep_for(100ms);
    auto shown = app().eval(compose_script(c.steps, c.commit, c.shape));
    // What is being composed shows over the cursor until it is committed.
    EXPECT_EQ(shown, json(c.steps));
    EXPECT_EQ(app().eval("return !!document.querySelector('.preedit');"), false) << "the composition stayed shown";
    key("Return");
    EXPECT_TRUE(wait_line(app(), "hex:" + hex(c.expected))) << text(app());
    ASSERT_TRUE(wait_prompt(app()));
  }
}

}  // namespace
