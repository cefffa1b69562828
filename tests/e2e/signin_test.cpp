// The shared sign-in in the running application, with the test keyring: following a
// sign-out made elsewhere, signing out from the own page, and the commands' replies.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "harness.h"
#include "orvel/build_settings.h"
#include "orvel/signin/keyring.h"
#include "orvel/signin/marker.h"
#include "orvel/signin/record.h"
#include "orvel/test_support/scratch_dir.h"
#include "platform_pages.h"

namespace {

using namespace std::chrono_literals;
using namespace orvel::signin;
using nlohmann::json;

class SigninScratch {
 public:
  std::string dir() const { return m_root / "shared"; }

 private:
  orvel::test_support::ScratchDir m_root{"ov-e2e-signin", "/tmp"};
};

e2e::Launch signin_on(const SigninScratch& scratch, std::optional<std::string> home = std::nullopt,
                      const e2e::PlatformPages* pages = nullptr) {
  e2e::Launch launch;
  if (pages) launch.env = pages->env();
  launch.env["ORVEL_SHARED_SIGNIN"] = "1";
  launch.env["ORVEL_SIGNIN_DIR"] = scratch.dir();
  launch.home = home;
  return launch;
}

// A page of the platform's app host that keeps a value in its storage, and one that
// reads it back; each posts its answer to the page that framed it.
const std::string kAppHost = orvel::settings::kAppHost;
void put_storage_pages(const e2e::PlatformPages& pages) {
  pages.put(kAppHost, "/keep.html",
            "<script>localStorage.setItem('platform', 'signed-in'); parent.postMessage('kept', '*');</script>");
  pages.put(kAppHost, "/read.html", "<script>parent.postMessage(localStorage.getItem('platform'), '*');</script>");
}

// Frames `address` in the main page and returns what its page posts.
json framed(e2e::App& app, const std::string& address) {
  return app.eval(
      "return await new Promise((resolve) => {"
      " window.addEventListener('message', (e) => resolve(e.data), {once: true});"
      " const f = document.createElement('iframe'); f.src = " +
      json(address).dump() + "; document.body.appendChild(f); });");
}

// What another application does when it signs out: a newer marker.
void sign_out_elsewhere(const SigninScratch& scratch) {
  auto dir = SharedDir::open(scratch.dir(), DirCreate::IfMissing);
  ASSERT_TRUE(dir);
  ASSERT_EQ(write_signed_out_at(*dir, next_signed_out_at(now_unix_millis(), read_signed_out_at(*dir))), 0);
}

// Polls the main webview's address until it is the built-in start address.
bool loads_start_address(e2e::App& app, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (app.address() == BUILTIN_START_URL) return true;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

json call(e2e::App& app, const std::string& expr) {
  return app.eval("return await " + expr + ".then((v) => ({ok: v}), (e) => ({err: e}));");
}

// Whether the platform page's stored value is gone within a few seconds.
bool cleared_soon(e2e::App& app) {
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  do {
    if (framed(app, "https://" + kAppHost + "/read.html").is_null()) return true;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

const std::string kStored = "return localStorage.getItem('ov-e2e-signin');";

// Reopens the application on the same HOME: website data that was cleared is gone from
// disk, not only from the page.
json stored_after_restart(e2e::App& app, const SigninScratch& scratch) {
  const std::string home = app.home();
  app.stop();
  e2e::App again(signin_on(scratch, home));
  return again.eval(kStored);
}

class SigninE2e : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(keyring_delete(shared_keyring_ids())) << "no test keyring on the session bus"; }
  void TearDown() override { (void)keyring_delete(shared_keyring_ids()); }
};

}  // namespace

// The embedded terminal is no page of the platform: a sign-out elsewhere clears the
// platform's data but leaves the terminal's page, its data and its shells.
TEST_F(SigninE2e, SignoutElsewhereClearsThePlatformsDataAndKeepsTheTerminal) {
  e2e::PlatformPages pages({kAppHost});
  ASSERT_TRUE(pages.ready());
  put_storage_pages(pages);
  SigninScratch scratch;
  e2e::App app(signin_on(scratch, std::nullopt, &pages));
  ASSERT_TRUE(app.wait_stderr("[orvel-signin] start: own sign-in (no-record)", 10s)) << app.stderr_text();
  app.eval("localStorage.setItem('ov-e2e-signin', 'kept'); return true;");
  ASSERT_EQ(framed(app, "https://" + kAppHost + "/keep.html"), "kept");
  const std::string page = app.address();
  ASSERT_TRUE(page.starts_with("ov://")) << page;

  sign_out_elsewhere(scratch);
  EXPECT_TRUE(app.wait_stderr("signed out elsewhere: clearing this app's cookies and showing the sign-in wall", 3s));
  // The clearing finishes after the log line.
  EXPECT_TRUE(cleared_soon(app));
  EXPECT_EQ(app.address(), page);
  EXPECT_EQ(stored_after_restart(app, scratch), "kept");
}

// A platform page in "main" is signed out: its data is cleared and the start address
// loaded.
TEST_F(SigninE2e, SignoutElsewhereSendsAPlatformPageToTheStartAddress) {
  e2e::PlatformPages pages({kAppHost});
  ASSERT_TRUE(pages.ready());
  put_storage_pages(pages);
  const std::string platform_page = "https://" + kAppHost + "/app/page.html";
  pages.put(kAppHost, "/app/page.html", "<p>platform page</p>");
  SigninScratch scratch;
  e2e::App app(signin_on(scratch, std::nullopt, &pages));
  ASSERT_TRUE(app.wait_stderr("start: own sign-in", 10s));
  ASSERT_EQ(framed(app, "https://" + kAppHost + "/keep.html"), "kept");
  // Leaves the embedded page once the script has answered; from here on the test reads
  // only the webview's address, since a script sent to a page being replaced may never
  // be answered.
  app.eval("setTimeout(() => { location.href = " + json(platform_page).dump() + "; }, 0); return true;");
  const auto shown = std::chrono::steady_clock::now() + 5s;
  while (app.address() != platform_page && std::chrono::steady_clock::now() < shown) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(app.address(), platform_page);

  sign_out_elsewhere(scratch);
  const auto start = std::chrono::steady_clock::now();
  // The watcher runs every 1.5 s; its step clears the data and then loads the start
  // address in the main webview.
  ASSERT_TRUE(loads_start_address(app, 1500ms + 300ms)) << app.address();
  EXPECT_LE(std::chrono::steady_clock::now() - start, 1800ms);
  EXPECT_TRUE(app.wait_stderr("signed out elsewhere", 1s));

  // The platform's data is gone from disk: after a restart its page finds nothing.
  const std::string home = app.home();
  app.stop();
  e2e::App again(signin_on(scratch, home, &pages));
  EXPECT_EQ(framed(again, "https://" + kAppHost + "/read.html"), nullptr);
}

TEST_F(SigninE2e, PageDataLastsWithoutASignout) {
  SigninScratch scratch;
  e2e::App app(signin_on(scratch));
  ASSERT_TRUE(app.wait_stderr("start: own sign-in", 10s));
  // Without a sign-out the page's data survives a restart (the other tests rely on it).
  app.eval("localStorage.setItem('ov-e2e-signin', 'kept'); return true;");
  EXPECT_EQ(stored_after_restart(app, scratch), "kept");
}

TEST_F(SigninE2e, WatcherActsOnceForOneSignout) {
  SigninScratch scratch;
  e2e::App app(signin_on(scratch));
  ASSERT_TRUE(app.wait_stderr("start: own sign-in", 10s));
  sign_out_elsewhere(scratch);
  ASSERT_TRUE(app.wait_stderr("signed out elsewhere", 3s));
  std::this_thread::sleep_for(3500ms);  // two more watcher steps
  const std::string log = app.stderr_text();
  size_t count = 0;
  for (size_t at = log.find("signed out elsewhere"); at != std::string::npos;
       at = log.find("signed out elsewhere", at + 1))
    ++count;
  EXPECT_EQ(count, 1u);
}

TEST_F(SigninE2e, ForgetHereSignsOutClearsAndLoadsTheBuiltInStartAddress) {
  ASSERT_TRUE(
      keyring_store(shared_keyring_ids(), shared_record_to_json(*shared_record_new("user-1", "refresh-0123456789"))));
  SigninScratch scratch;
  e2e::App app(signin_on(scratch));
  ASSERT_TRUE(app.wait_stderr("start: own sign-in", 10s));
  EXPECT_EQ(call(app, "window.__OV_API__.invoke('orvel_signin_state')"), (json{{"ok", {{"signed_in", true}}}}));
  app.eval("localStorage.setItem('ov-e2e-signin', 'kept'); return true;");

  // The reply comes back before the page goes away; the call is left running.
  app.eval("window.__OV_API__.invoke('orvel_signin_forget_here'); return true;");
  ASSERT_TRUE(app.wait_stderr("[orvel-signin] forget: record removed", 15s)) << app.stderr_text();
  ASSERT_TRUE(app.wait_stderr("[orvel-signin] forget: this app clears its cookies now", 2s));
  ASSERT_TRUE(loads_start_address(app, 5s)) << app.address();
  EXPECT_FALSE(std::holds_alternative<SharedRecord>(read_shared_record(shared_keyring_ids())));
  EXPECT_GT(read_signed_out_at(scratch.dir()), 0);
  // The marker this process wrote is already seen: the watcher does not act on it.
  std::this_thread::sleep_for(2000ms);
  EXPECT_EQ(app.stderr_text().find("signed out elsewhere"), std::string::npos);
  // Only the platform's data is cleared: the embedded pages keep theirs.
  EXPECT_EQ(stored_after_restart(app, scratch), "kept");
}

// Sign-in calls waiting for the device lock hold no task worker: more of them than there
// are workers all give up together, after one lock wait, instead of in turns.
TEST_F(SigninE2e, CallsWaitingForTheLockHoldNoWorker) {
  SigninScratch scratch;
  e2e::App app(signin_on(scratch));
  ASSERT_TRUE(app.wait_stderr("start: own sign-in", 10s));
  // Another application holds the lock (a fresh lock file), for longer than the calls wait.
  std::filesystem::create_directories(scratch.dir());
  std::ofstream(scratch.dir() + "/device.lock") << "1\n";
  auto answers = app.eval(
      "const start = performance.now();"
      "const calls = Array.from({length: 12}, () => window.__OV_API__.invoke('orvel_signin_forget')"
      "  .then((v) => ({ok: v}), (e) => ({err: e})).then((r) => ({r, at: performance.now() - start})));"
      "return await Promise.all(calls);");
  ASSERT_EQ(answers.size(), 12u) << answers.dump();
  double first = 1e9, last = 0;
  for (const auto& a : answers) {
    EXPECT_EQ(a["r"], (json{{"err", "busy"}})) << a.dump();
    first = std::min(first, a["at"].get<double>());
    last = std::max(last, a["at"].get<double>());
  }
  // In turns, the calls past the workers' number would answer one whole lock wait later.
  EXPECT_LT(last - first, 1500) << answers.dump();
}

TEST_F(SigninE2e, CommandReplies) {
  SigninScratch scratch;
  e2e::App app(signin_on(scratch));
  ASSERT_TRUE(app.wait_stderr("start: own sign-in", 10s));
  EXPECT_EQ(call(app, "window.__OV_API__.invoke('orvel_signin_state')"), (json{{"ok", {{"signed_in", false}}}}));
  EXPECT_EQ(call(app, "window.__OV_API__.invoke('orvel_signin_mint', {access: '  '})"), (json{{"err", "bad-token"}}));
  EXPECT_EQ(call(app, "window.__OV_API__.invoke('orvel_signin_share', {ticket: ''})"), (json{{"err", "bad-ticket"}}));
  // The platform of this build is out of reach from the test machine.
  EXPECT_EQ(call(app, "window.__OV_API__.invoke('orvel_signin_mint', {access: 'a-token'})"),
            (json{{"err", "unavailable"}}));
  EXPECT_EQ(call(app, "window.__OV_API__.invoke('orvel_signin_forget')"), (json{{"ok", false}}));
  // A missing argument is the framework's argument error, before any check.
  auto missing = call(app, "window.__OV_API__.invoke('orvel_signin_mint', {})");
  ASSERT_TRUE(missing.contains("err"));
  EXPECT_NE(missing["err"].get<std::string>().find("access"), std::string::npos);
}

TEST_F(SigninE2e, SwitchedOff) {
  ASSERT_TRUE(
      keyring_store(shared_keyring_ids(), shared_record_to_json(*shared_record_new("user-1", "refresh-0123456789"))));
  SigninScratch scratch;
  auto launch = signin_on(scratch);
  launch.env["ORVEL_SHARED_SIGNIN"] = " 0 ";
  e2e::App app(launch);
  ASSERT_TRUE(app.wait_stderr("[orvel-signin] start: off", 10s));
  EXPECT_EQ(call(app, "window.__OV_API__.invoke('orvel_signin_state')"), (json{{"ok", {{"signed_in", false}}}}));
  EXPECT_EQ(call(app, "window.__OV_API__.invoke('orvel_signin_mint', {access: 'x'})"), (json{{"ok", false}}));
  EXPECT_EQ(call(app, "window.__OV_API__.invoke('orvel_signin_forget')"), (json{{"ok", false}}));
  // No watcher: a sign-out elsewhere is not followed.
  sign_out_elsewhere(scratch);
  std::this_thread::sleep_for(2000ms);
  EXPECT_EQ(app.stderr_text().find("signed out elsewhere"), std::string::npos);
  EXPECT_TRUE(std::holds_alternative<SharedRecord>(read_shared_record(shared_keyring_ids())));
  // forget_here still wipes and reloads the page.
  app.eval("window.__OV_API__.invoke('orvel_signin_forget_here'); return true;");
  ASSERT_TRUE(loads_start_address(app, 5s)) << app.address();
  EXPECT_TRUE(std::holds_alternative<SharedRecord>(read_shared_record(shared_keyring_ids())));
}

namespace {

size_t count_of(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// The main window gives up the keyboard and takes it back, as when the user comes back
// to the application from another one.
void refocus(e2e::App& app) {
  std::string window = e2e::run_capture({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(app.pid())});
  window = window.substr(0, window.find('\n'));
  e2e::run_capture({"xdotool", "windowminimize", "--sync", window});
  e2e::run_capture({"xdotool", "windowactivate", "--sync", window});
}

}  // namespace

TEST_F(SigninE2e, RegainingFocusChecksAtOnce) {
  SigninScratch scratch;
  e2e::App app(signin_on(scratch));
  ASSERT_TRUE(app.wait_stderr("start: own sign-in", 10s));
  ASSERT_TRUE(app.wait_true("return document.hasFocus();", 10s));
  const std::string line = "signed out elsewhere";

  // A first sign-out, followed by the watcher: this fixes the moment of its steps, which
  // come every 1.5 s.
  sign_out_elsewhere(scratch);
  auto deadline = std::chrono::steady_clock::now() + 3s;
  while (count_of(app.stderr_text(), line) < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  const auto watcher_step = std::chrono::steady_clock::now();
  ASSERT_EQ(count_of(app.stderr_text(), line), 1u);

  // Between two watcher steps, a second sign-out and the window regaining focus: the
  // check runs on the focus, well before the watcher's next step.
  std::this_thread::sleep_until(watcher_step + 250ms);
  sign_out_elsewhere(scratch);
  refocus(app);
  deadline = watcher_step + 1300ms;
  while (count_of(app.stderr_text(), line) < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(count_of(app.stderr_text(), line), 2u) << "regaining focus did not check the marker";
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(count_of(app.stderr_text(), line), 2u) << "one sign-out was followed twice";
}
