// Driving the terminal page as its user does: keys and text go through xdotool to the
// window that has the focus, the clipboard through xclip, and the page's state is read
// with scripts evaluated in it.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"

extern char** environ;

namespace e2e::term {

using namespace std::chrono_literals;
using nlohmann::json;

// The focused pane of the current tab, as a page expression.
inline const std::string kFocus = "window.__ovTerm.cur.focus";

// A text as a JavaScript string literal.
inline std::string js_str(const std::string& s) { return json(s).dump(); }

// Every run starts the same login shell with an English page, whatever the machine's
// SHELL and locale are.
inline Launch bash(Launch launch = {}) {
  launch.env.emplace("SHELL", "/bin/bash");
  launch.env.emplace("LANG", "en_US.UTF-8");
  launch.env.emplace("LC_ALL", "");
  launch.env.emplace("LC_MESSAGES", "");
  return launch;
}

// Key chords in xdotool's names ("ctrl+shift+t"), pressed one after another.
inline void key(const std::string& chords) {
  std::vector<std::string> argv{"xdotool", "key", "--delay", "40"};
  std::istringstream in(chords);
  for (std::string chord; in >> chord;) argv.push_back(chord);
  run_capture(argv);
}

// xdotool types a character that the keyboard map lacks by binding a spare key to it for a
// moment and binding the key back right after; an application that reads the key later
// finds nothing bound, so on a busy machine characters go missing, in any terminal. Each
// such character gets a spare key of its own for good before it is typed, which the
// application reads through its input method just the same.
inline void bind_spare_keys(const std::string& text) {
  std::istringstream map(run_capture({"xmodmap", "-pke"}));
  std::vector<std::string> spare;
  for (std::string line; std::getline(map, line);) {
    std::istringstream words(line);
    std::string keycode, number, equals, symbol;
    if (words >> keycode >> number >> equals && !(words >> symbol)) spare.push_back(number);
  }
  static std::vector<uint32_t> bound;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    uint32_t code = length == 1 ? lead : lead & (0x3f >> (length - 1));
    for (size_t k = 1; k < length && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3f);
    i += length;
    if (code < 0x80 || std::find(bound.begin(), bound.end(), code) != bound.end()) continue;
    ASSERT_FALSE(spare.empty()) << "no spare key left to bind";
    char symbol[16];
    std::snprintf(symbol, sizeof symbol, "U%04X", code);
    run_capture({"xmodmap", "-e", "keycode " + spare.back() + " = " + symbol});
    spare.pop_back();
    bound.push_back(code);
  }
}

inline void type(const std::string& text) {
  bind_spare_keys(text);
  run_capture({"xdotool", "type", "--delay", "15", text});
}

// Types a command line and presses Return.
inline void run_line(const std::string& line) {
  type(line);
  key("Return");
}

// What the CLIPBOARD selection (or `selection`) holds as text ("" when nobody owns it).
inline std::string clipboard(const std::string& selection = "clipboard") {
  return run_capture({"timeout", "5", "xclip", "-o", "-selection", selection});
}

// Puts `text` on the CLIPBOARD selection (or `selection`), offered in the one form
// `target` the way a desktop program offers it; xclip stays behind to serve it until another owner takes
// over. STRING is Latin-1 text; the other forms are UTF-8.
inline void set_clipboard(const std::string& text, const std::string& target = "text/plain;charset=utf-8",
                          const std::string& selection = "clipboard") {
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{"xclip", "-i", "-selection", selection, "-t", target};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int err = posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  ASSERT_EQ(err, 0) << "xclip cannot start";
  ASSERT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);  // the parent exits once its background child owns the selection
  auto offered = [&] {
    return run_capture({"timeout", "5", "xclip", "-o", "-selection", selection, "-t", target}) == text;
  };
  for (int i = 0; i < 100 && !offered(); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(offered()) << "xclip does not offer the text as " << target;
}

// The buffer of a pane as text, lines joined by "\n".
inline std::string text(App& app, const std::string& pane = kFocus) {
  return app.eval("return window.__ovTerm.text(" + pane + ");").get<std::string>();
}

// Waits until some line of the pane, blanks at its end cut, equals `line`.
inline bool wait_line(App& app, const std::string& line, std::chrono::milliseconds timeout = 10s,
                      const std::string& pane = kFocus) {
  return app.wait_true(
      "return window.__ovTerm.text(" + pane + ").split('\\n').some((l) => l.trimEnd() === " + js_str(line) + ");",
      timeout);
}

// Waits until the pane's shell runs and has drawn its prompt.
inline bool wait_prompt(App& app, std::chrono::milliseconds timeout = 15s, const std::string& pane = kFocus) {
  return app.wait_true(
      "const p = " + pane + "; return !!p && p.pty != null && !p.dead && /[#$] *$/.test(window.__ovTerm.text(p));",
      timeout);
}

// Waits for the first tab's shell, with the main window shown and holding the keyboard.
inline void wait_ready(App& app) {
  ASSERT_TRUE(app.wait_true("return !!window.__ovTerm && !!window.__ovTerm.ready;", 20s)) << app.stderr_text();
  app.eval("await window.__ovTerm.ready; return true;");
  ASSERT_TRUE(wait_prompt(app)) << app.stderr_text();
  ASSERT_TRUE(
      app.wait_true("return document.visibilityState === 'visible' && document.hasFocus() && "
                    "document.activeElement.classList.contains('xterm-helper-textarea');",
                    20s))
      << app.stderr_text();
  // The window manager has given the application's window the keyboard.
  std::string pid = std::to_string(app.pid());
  for (int i = 0; i < 100 && run_capture({"xdotool", "getactivewindow", "getwindowpid"}) != pid; ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(run_capture({"xdotool", "getactivewindow", "getwindowpid"}), pid);
}

// A command call from the page: {"ok": reply} or {"err": error text}.
inline json call(App& app, const std::string& cmd, const json& args = json::object()) {
  return app.eval("return await window.__OV_API__.invoke(" + js_str(cmd) + ", " + args.dump() +
                  ").then((v) => ({ok: v}), (e) => ({err: e}));");
}

// Where the page's (0, 0) lies on the screen: the pointer is moved and the page reports
// where it saw it.
inline std::pair<int, int> page_origin(App& app) {
  app.eval(
      "window.__ovPointer = null; if (!window.__ovPointerWatch) { window.__ovPointerWatch = true;"
      " addEventListener('mousemove', (e) => { window.__ovPointer = [e.screenX - e.clientX, e.screenY - e.clientY]; }, "
      "true); }"
      " return true;");
  for (int i = 0; i < 50; ++i) {
    run_capture({"xdotool", "mousemove", std::to_string(600 + i % 2), "600"});
    auto at = app.eval("return window.__ovPointer;");
    if (at.is_array()) return {at[0].get<int>(), at[1].get<int>()};
    std::this_thread::sleep_for(30ms);
  }
  ADD_FAILURE() << "the page never saw the pointer";
  return {0, 0};
}

// Clicks the middle of the element that the page expression `element` gives, with the
// real pointer and `button` (1 left, 3 right).
inline void click_element(App& app, const std::string& element, int button = 1) {
  auto [ox, oy] = page_origin(app);
  auto r = app.eval("const r = (" + element +
                    ").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];");
  int x = ox + static_cast<int>(r[0].get<double>());
  int y = oy + static_cast<int>(r[1].get<double>());
  run_capture({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

// Clicks the middle of the element `selector` with the real pointer.
inline void click(App& app, const std::string& selector, int button = 1) {
  click_element(app, "document.querySelector(" + js_str(selector) + ")", button);
}

// The X window that has the keyboard (the application's main window after wait_ready).
inline std::string active_window() { return run_capture({"xdotool", "getactivewindow"}); }

// Gives the window its own size: not maximised, `width` x `height` inside.
inline void resize_window(const std::string& window, int width, int height) {
  run_capture({"wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz"});
  run_capture({"xdotool", "windowsize", "--sync", window, std::to_string(width), std::to_string(height)});
}

// The colour of the screen's point (x, y), as {red, green, blue} (terminal_screen.cpp).
std::array<int, 3> screen_pixel(int x, int y);

// Whether the keyboard is in the focused pane's widget.
inline const std::string kPaneHasKeyboard =
    "document.activeElement.classList.contains('xterm-helper-textarea') &&"
    " window.__ovTerm.cur.focus.el.contains(document.activeElement)";

}  // namespace e2e::term
