// Large output through a pane: it arrives whole, in order, and the application keeps no
// copy of what it has passed on to the page; while it floods, what waits for the widget
// stays small, so an interrupt and the prompt after it are not queued behind it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "terminal_support.h"

namespace {

using namespace e2e::term;

// The process's proportional share of memory, in MB.
double pss_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Pss:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      double kb = 0;
      fields >> kb;
      return kb / 1024;
    }
  }
  return 0;
}

TEST(TerminalOutput, AHundredMegabytesArriveWholeAndLeaveNothingBehind) {
  e2e::App app(bash());
  wait_ready(app);
  run_line("clear; echo warm-$((1+1))");
  ASSERT_TRUE(wait_line(app, "warm-2"));
  std::this_thread::sleep_for(1s);
  const double before = pss_mb(app.pid());

  // 500,000 numbered lines of 191 bytes: 95.5 MB, the numbers zero-padded to 190 digits.
  run_line("clear; seq -f '%0190g' 1 500000; echo big-done-$((7*7))");
  ASSERT_TRUE(wait_line(app, "big-done-49", 180s)) << text(app).substr(0, 2000);
  // The last lines are the last numbers, in order.
  auto tail = app.eval(
      "const b = window.__ovTerm.cur.focus.term.buffer.active; const out = [];"
      " for (let i = 0; i < b.length; i++) { const s = b.getLine(i).translateToString(true);"
      " if (/^0{100}[0-9]+$/.test(s)) out.push(Number(s)); } return out.slice(-1000);");
  ASSERT_EQ(tail.size(), 1000u);
  for (size_t i = 0; i < tail.size(); ++i) {
    ASSERT_EQ(tail[i].get<long>(), static_cast<long>(499001 + i)) << "line " << i << " of the last thousand";
  }
  std::this_thread::sleep_for(2s);
  const double after = pss_mb(app.pid());
  // The text passed through once, 100 MB; what it leaves is far less (a copy kept per
  // event would leave all of it).
  EXPECT_LT(after - before, 40) << "before " << before << " MB, after " << after << " MB";
}

TEST(TerminalOutput, WhileOutputFloodsLittleWaitsForTheWidgetAndNothingIsLost) {
  e2e::App app(bash());
  wait_ready(app);
  // The most output the widget held unparsed at any moment while `yes` runs: each write
  // counts from the call until the widget says it has parsed it.
  app.eval("const term = " + kFocus +
           ".term; const write = term.write.bind(term); let held = 0; window.__most = 0;"
           " term.write = (data, done) => { held += data.length; window.__most = Math.max(window.__most, held);"
           " write(data, () => { held -= data.length; if (done) done(); }); }; return true;");
  run_line("yes");
  std::this_thread::sleep_for(3s);
  key("ctrl+c");
  ASSERT_TRUE(wait_prompt(app, 15s)) << text(app).substr(0, 400);
  auto most = app.eval("return window.__most;").get<double>();
  EXPECT_GT(most, 0) << "the flood never reached the widget";
  // What the widget takes in within a few frames, not the megabytes it took seconds to
  // work through.
  EXPECT_LE(most, 1024 * 1024) << "the widget had " << most << " bytes in hand";

  // After the flood every byte still arrives, in order: all of seq's output is in what the
  // pane was sent.
  app.eval("const id = " + kFocus +
           ".pty; window.__got = []; await window.__OV_API__.listen('pty-data', (ev) => {"
           " if (ev.payload.id === id) window.__got.push(ev.payload.data); }); return true;");
  run_line("seq 1 300000; echo seq-end-$((1+1))");
  ASSERT_TRUE(wait_line(app, "seq-end-2", 60s)) << text(app).substr(0, 400);
  auto whole = app.eval(
      "const got = window.__got.join(''); let want = ''; for (let i = 1; i <= 300000; i++) want += i + '\\r\\n';"
      " const at = got.indexOf('\\r1\\r\\n2\\r\\n'); const seen = at < 0 ? '' : got.substr(at + 1, want.length);"
      " let i = 0; while (i < seen.length && seen[i] === want[i]) i++;"
      " return {whole: seen === want, agree: i, got: got.length, want: want.length, near: "
      "JSON.stringify(seen.substr(i, 40))};");
  EXPECT_EQ(whole["whole"], true) << whole;
}
}  // namespace
