// Downloads and installers end to end: the store's desktop page, served by the loopback
// HTTPS server in a frame of the main window, installs programs through the real store
// bridge, the shell's commands and ~/Applications; the update's progress events and the
// shell's exit after an update installer has started.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "harness.h"
#include "orvel/build_settings.h"
#include "orvel/test_support/files.h"
#include "orvel/test_support/scratch_dir.h"
#include "platform_pages.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kAppHost = orvel::settings::kAppHost;
const std::string kOtherHost = "other.example";

// The store page: it posts what the test sends it to its own window, as the store's own
// scripts do, and hands every reply of the bridge up to the page around it.
const std::string kStorePage = R"(<!doctype html><html><body><script>
window.addEventListener('message', (e) => {
  if (e.source === parent && e.data && e.data.drive) window.postMessage(e.data.drive, location.origin);
  else if (e.source === window && e.data && e.data.orvelTarnikReply === 1) parent.postMessage({store: e.data}, '*');
});
</script></body></html>)";

// Whether `bytes` is the server's made-up body of that seed.
bool made_up(const std::string& bytes, size_t size, int seed) {
  if (bytes.size() != size) return false;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) != (i + seed) % 251) return false;
  return true;
}

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pages.ready());
    // Served as a page of its own: "/app/tarnik-desktop/" is the store's desktop page too.
    m_pages.put(kAppHost, "/app/tarnik-desktop/index.html", kStorePage);
  }

  void routes(const json& table) { std::ofstream(m_pages.dir() + "/routes.json") << table.dump(); }

  std::unique_ptr<e2e::App> launch() {
    auto env = m_pages.env();
    env["TMPDIR"] = m_tmp;
    auto app = std::make_unique<e2e::App>(e2e::Launch{.env = env});
    app->eval(
        "window.__store = [];"
        "window.addEventListener('message', (e) => { if (e.data && e.data.store) __store.push(e.data.store); });"
        "const f = document.createElement('iframe');"
        "f.src = 'https://" +
        kAppHost +
        "/app/tarnik-desktop/';"
        "document.body.appendChild(f); window.__storeFrame = f;"
        "return true;");
    EXPECT_TRUE(app->wait_true("return __store.some((d) => d.op === 'hello');", 20s)) << "the bridge said hello";
    return app;
  }

  static void send(e2e::App& app, const json& request) {
    json drive = request;
    drive["orvelTarnik"] = 1;
    app.eval("__storeFrame.contentWindow.postMessage({drive: " + drive.dump() + "}, '*'); return true;");
  }

  // The state that ended install `key`.
  static json ended(e2e::App& app, const std::string& key, std::chrono::milliseconds timeout = 60s) {
    const std::string find = "__store.find((d) => d.op === 'state' && d.key === " + json(key).dump() +
                             " && ['installed', 'failed', 'cancelled'].includes(d.state))";
    if (!app.wait_true("return !!" + find + ";", timeout)) return nullptr;
    return app.eval("return " + find + ";");
  }

  static json replies(e2e::App& app, const std::string& key) {
    return app.eval("return __store.filter((d) => d.key === " + json(key).dump() + ");");
  }

  orvel::test_support::ScratchDir m_scratch{"ov-store-e2e"};
  const std::string m_tmp = m_scratch.path();
  e2e::PlatformPages m_pages{{kAppHost, kOtherHost}};
};

TEST_F(Store, InstallsFromTheStorePageOverHttps) {
  const size_t three = 3 * (1 << 20) + 5;
  const size_t five = 5 * (1 << 20) + 1;
  const size_t ranged = 13 * (1 << 20) + 7;
  routes({
      {kAppHost + " /files/Tool-1.2.AppImage", {{"bytes", three}, {"seed", 1}}},
      {kAppHost + " /files/nolength.AppImage", {{"bytes", five}, {"seed", 2}, {"length", false}}},
      {kAppHost + " /files/coded.AppImage", {{"bytes", three}, {"seed", 3}, {"gzip", true}}},
      {kAppHost + " /files/old-name.AppImage", {{"redirect", "/files/Tool-1.2.AppImage"}}},
      {kAppHost + " /files/away.AppImage",
       {{"redirect", "https://" + kOtherHost + "/files/x.AppImage"}, {"cors", true}}},
      {kOtherHost + " /files/x.AppImage", {{"bytes", 10}, {"cors", true}}},
      {kAppHost + " /files/ranged.AppImage", {{"bytes", ranged}, {"seed", 4}, {"ranges", true}}},
  });
  auto app = launch();
  const std::string apps = app->home() + "/Applications/";

  send(*app, {{"op", "install"}, {"key", "a"}, {"url", "/files/Tool-1.2.AppImage"}, {"size", three}});
  json end = ended(*app, "a");
  EXPECT_EQ(end, (json{{"orvelTarnikReply", 1},
                       {"op", "state"},
                       {"key", "a"},
                       {"state", "installed"},
                       {"path", apps + "Tool-1.2.AppImage"}}));
  EXPECT_TRUE(made_up(orvel::test_support::read_file(apps + "Tool-1.2.AppImage"), three, 1));
  struct stat st {};
  ASSERT_EQ(::stat((apps + "Tool-1.2.AppImage").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  json states = json::array();
  for (const json& r : replies(*app, "a"))
    if (r["op"] == "state") states.push_back(r["state"]);
  EXPECT_EQ(states, (json{"downloading", "verifying", "installing", "installed"}));
  EXPECT_TRUE(fs::is_empty(m_tmp + "/orvel-tarnik")) << "the download was taken into the install";

  send(*app, {{"op", "install"}, {"key", "b"}, {"url", "/files/nolength.AppImage"}});
  EXPECT_EQ(ended(*app, "b")["state"], "installed");
  EXPECT_TRUE(made_up(orvel::test_support::read_file(apps + "nolength.AppImage"), five, 2));
  json final_progress;
  for (const json& r : replies(*app, "b"))
    if (r["op"] == "progress") final_progress = r;
  EXPECT_EQ(final_progress["total"], five);
  EXPECT_EQ(final_progress["received"], five);

  // The coded length is not the program's: the shell is told no size, and the size check
  // is the bridge's against the catalogue.
  send(*app, {{"op", "install"}, {"key", "c"}, {"url", "/files/coded.AppImage"}, {"size", three}});
  EXPECT_EQ(ended(*app, "c")["state"], "installed");
  EXPECT_TRUE(made_up(orvel::test_support::read_file(apps + "coded.AppImage"), three, 3));

  send(*app, {{"op", "install"}, {"key", "d"}, {"url", "/files/old-name.AppImage"}});
  EXPECT_EQ(ended(*app, "d")["state"], "installed");
  EXPECT_TRUE(made_up(orvel::test_support::read_file(apps + "old-name.AppImage"), three, 1))
      << "named after the address asked for";

  send(*app, {{"op", "install"}, {"key", "e"}, {"url", "/files/away.AppImage"}});
  end = ended(*app, "e");
  EXPECT_EQ(end["state"], "failed");
  EXPECT_EQ(end["reason"], "not a Orvel address");
  EXPECT_FALSE(fs::exists(apps + "away.AppImage"));

  // A server that offers ranges: the file comes a few MiB at a time, each span asked for
  // with the file's validator.
  send(*app, {{"op", "install"}, {"key", "f"}, {"url", "/files/ranged.AppImage"}, {"size", ranged}});
  EXPECT_EQ(ended(*app, "f")["state"], "installed");
  EXPECT_TRUE(made_up(orvel::test_support::read_file(apps + "ranged.AppImage"), ranged, 4));
  std::istringstream spans(orvel::test_support::read_file(m_pages.dir() + "/ranges.jsonl"));
  size_t asked = 0;
  for (std::string line; std::getline(spans, line); ++asked)
    EXPECT_EQ(json::parse(line)["ifRange"], "\"4-" + std::to_string(ranged) + "\"") << line;
  EXPECT_GE(asked, 2u);

  send(*app, {{"op", "installed"}, {"id", 9}});
  ASSERT_TRUE(app->wait_true("return __store.some((d) => d.op === 'installed');", 20s));
  const json listed = app->eval("return __store.find((d) => d.op === 'installed');");
  EXPECT_EQ(listed["id"], 9);
  EXPECT_EQ(listed["apps"].size(), 5u);
}

TEST_F(Store, FailedAndCancelledDownloadsLeaveNothingBehind) {
  const size_t four = 4 * (1 << 20);
  routes({
      {kAppHost + " /files/stall.AppImage", {{"bytes", four}, {"stallAfter", 1 << 20}}},
      {kAppHost + " /files/cut.AppImage", {{"bytes", four}, {"cutAfter", 1 << 20}}},
      {kAppHost + " /files/short.deb", {{"bytes", 5000}, {"length", false}}},
      {kAppHost + " /files/huge.zip", {{"bytes", size_t{300} << 20}}},
  });
  auto app = launch();

  // Refused before its body is read: the request ends with the job, long before the
  // server could have sent it all.
  send(*app, {{"op", "install"}, {"key", "zip"}, {"url", "/files/huge.zip"}});
  EXPECT_EQ(ended(*app, "zip")["reason"], "unsupported installer kind");
  const std::string sent_log = m_pages.dir() + "/sent.jsonl";
  for (int i = 0; i < 400 && orvel::test_support::read_file(sent_log).find("huge.zip") == std::string::npos; ++i)
    std::this_thread::sleep_for(25ms);
  const std::string sent_line = orvel::test_support::read_file(sent_log);
  ASSERT_NE(sent_line.find("huge.zip"), std::string::npos) << "the request has ended";
  EXPECT_LT(json::parse(sent_line.substr(0, sent_line.find('\n')))["sent"].get<size_t>(), size_t{200} << 20);

  send(*app, {{"op", "install"}, {"key", "missing"}, {"url", "/files/none.AppImage"}});
  EXPECT_EQ(ended(*app, "missing")["reason"], "download 404");

  send(*app, {{"op", "install"}, {"key", "stall"}, {"url", "/files/stall.AppImage"}});
  const std::string partial = m_tmp + "/orvel-tarnik/stall.AppImage";
  for (int i = 0; i < 400 && !fs::exists(partial); ++i) std::this_thread::sleep_for(25ms);
  ASSERT_TRUE(fs::exists(partial)) << "the begin has made the file";
  send(*app, {{"op", "cancel"}, {"key", "stall"}});
  const json cancelled = ended(*app, "stall");
  EXPECT_EQ(cancelled["state"], "cancelled");
  EXPECT_TRUE(cancelled["reason"].is_string());
  for (int i = 0; i < 200 && fs::exists(partial); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_FALSE(fs::exists(partial)) << "the cancel removed the partial download";

  send(*app, {{"op", "install"}, {"key", "cut"}, {"url", "/files/cut.AppImage"}});
  const json cut = ended(*app, "cut");
  EXPECT_EQ(cut["state"], "failed");
  EXPECT_NE(cut["reason"], "");

  // The server sent no length and the catalogue's size is off by less than the
  // tolerance: a good download installs.
  send(*app, {{"op", "install"}, {"key", "short"}, {"url", "/files/short.deb"}, {"size", 5100}, {"kind", "appimage"}});
  EXPECT_EQ(ended(*app, "short")["state"], "installed");

  EXPECT_FALSE(fs::exists(app->home() + "/Applications/stall.AppImage"));
  EXPECT_FALSE(fs::exists(app->home() + "/Applications/cut.AppImage"));
  EXPECT_TRUE(fs::is_empty(m_tmp + "/orvel-tarnik"));
}

// The update page's progress events, in their key order, and the shell's exit 0.9 s after
// the update's installer has started.
TEST_F(Store, UpdateProgressAndTheExitAfterTheInstallerStarts) {
  auto app = launch();
  const json events = app->eval(R"(
    const seen = [];
    await window.__OV_API__.listen('orvel://update-progress', (e) => { seen.push(JSON.stringify(e.payload)); });
    const path = await window.__OV_API__.invoke('orvel_update_begin', {filename: 'Orvel-1.0.6.AppImage', total: 1000});
    const piece = (n) => btoa('#'.repeat(n));
    for (const n of [300, 300, 300, 200]) await window.__OV_API__.invoke('orvel_update_chunk', {data: piece(n)});
    for (let i = 0; i < 100 && seen.length < 4; i++) await new Promise((r) => setTimeout(r, 20));
    return {path, seen};
  )");
  EXPECT_EQ(events["path"], m_tmp + "/orvel-update/Orvel-1.0.6.AppImage");
  EXPECT_EQ(events["seen"],
            (json{R"({"received":300,"total":1000,"percent":30})", R"({"received":600,"total":1000,"percent":60})",
                  R"({"received":900,"total":1000,"percent":90})", R"({"received":1100,"total":1000,"percent":100})"}));
  EXPECT_EQ(app->eval("return await window.__OV_API__.invoke('orvel_update_install').catch((e) => e);"),
            "size mismatch");

  // A real installer: a script that notes it ran.
  const std::string marker = m_tmp + "/installer-ran";
  const std::string script = "#!/bin/sh\necho ran > '" + marker + "'\n";
  const auto asked = std::chrono::steady_clock::now();
  const json started = app->eval(
      "const text = " + json(script).dump() +
      ";"
      "await window.__OV_API__.invoke('orvel_update_begin', {filename: 'Orvel-1.0.6.AppImage', total: text.length});"
      "await window.__OV_API__.invoke('orvel_update_chunk', {data: btoa(text)});"
      "const at = Date.now();"
      "const path = await window.__OV_API__.invoke('orvel_update_install');"
      "return {path, at};");
  EXPECT_EQ(started["path"], m_tmp + "/orvel-update/Orvel-1.0.6.AppImage");
  const auto status = app->wait_exit(10s);
  ASSERT_TRUE(status.has_value()) << "the shell exits after the installer has started";
  EXPECT_EQ(*status, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 850ms);
  EXPECT_EQ(orvel::test_support::read_file(marker), "ran\n");
}

}  // namespace
