// The file manager through the real page bridge, registry and family worker: replies in
// the page's order, each call answered once, the window answering while a walk runs, and
// the commands working on a real home with its trash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "harness.h"
#include "orvel/test_support/fake_programs.h"
#include "orvel/test_support/scratch_dir.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::string invoke(const std::string& command, const json& args) {
  return "window.__OV_API__.invoke(" + json(command).dump() + ", " + args.dump() +
         ").then((v) => ({ok: v}), (e) => ({err: e}))";
}

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class FileManager : public testing::Test {
 protected:
  void SetUp() override {
    // A fake xdg-open that records its arguments.
    orvel::test_support::write_program(m_dir + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + m_dir +
                                                                "/opened.tmp\"\nmv \"" + m_dir + "/opened.tmp\" \"" +
                                                                m_dir + "/opened\"\n");
    const char* path = getenv("PATH");
    app = std::make_unique<e2e::App>(e2e::Launch{.env = {{"PATH", m_dir + ":" + (path ? path : "/usr/bin:/bin")}}});
  }
  void TearDown() override { app.reset(); }
  json call(const std::string& command, const json& args) {
    return app->eval("return await " + invoke(command, args) + ";");
  }

  orvel::test_support::ScratchDir m_scratch{"orvel-fm-e2e", "/tmp"};
  const std::string m_dir = m_scratch.path();
  std::unique_ptr<e2e::App> app;
};

TEST_F(FileManager, RepliesInThePagesOrderEachOnce) {
  // Twenty creates sent at once, then a listing: each gets its own number, in the order
  // sent, and the listing sees them all.
  const std::string target = m_dir + "/report.txt";
  const json got = app->eval(
      "const calls = [];"
      "for (let i = 0; i < 20; i++) calls.push(" +
      invoke("fm_new_file", {{"path", target}}) +
      ");"
      "calls.push(" +
      invoke("fm_list", {{"path", m_dir}}) +
      ");"
      "return await Promise.all(calls);");
  ASSERT_EQ(got.size(), 21u);
  EXPECT_EQ(got[0], (json{{"ok", {{"path", target}}}}));
  for (int i = 1; i < 20; ++i)
    EXPECT_EQ(got[i], (json{{"ok", {{"path", m_dir + "/report (" + std::to_string(i + 1) + ").txt"}}}})) << i;
  EXPECT_EQ(got[20]["ok"]["entries"].size(), 21u);  // the creates and xdg-open
}

TEST_F(FileManager, TheWindowAnswersWhileAWalkRuns) {
  // The summary of "/" walks up to 400,000 entries on the family's worker; a main-thread
  // command sent after it is answered before it.
  const json got = app->eval(
      "let walked = false;"
      "const walk = " +
      invoke("fm_props", {{"path", "/"}}) +
      ".then((r) => { walked = true; return r; });"
      "await window.__OV_API__.invoke('orvel_app_ready');"
      "const before = walked;"
      "const props = await walk;"
      "return {before, dir: props.ok.dir, counted: props.ok.contains.files + props.ok.contains.dirs > 0};");
  EXPECT_EQ(got, (json{{"before", false}, {"counted", true}, {"dir", true}}));
}

TEST_F(FileManager, CommandsOnARealHome) {
  const std::string home = app->home();
  std::filesystem::create_directories(home + "/Documents");
  write(m_dir + "/hello", "hello");

  const json roots = call("fm_roots", json::object())["ok"];
  EXPECT_EQ(roots["sep"], "/");
  EXPECT_EQ(roots["places"][0], (json{{"id", "home"}, {"path", home}}));
  EXPECT_EQ(roots["places"][1], (json{{"id", "documents"}, {"path", home + "/Documents"}}));
  EXPECT_EQ(roots["drives"][0], (json{{"name", "/"}, {"path", "/"}}));

  EXPECT_EQ(call("fm_preview", {{"path", m_dir + "/hello"}}),
            (json{{"ok", {{"kind", "text"}, {"text", "hello"}, {"truncated", false}}}}));
  EXPECT_EQ(call("fm_search", {{"root", m_dir}, {"query", "HELL"}, {"limit", 1}})["ok"]["complete"], false);
  EXPECT_EQ(call("fm_rename", {{"path", m_dir + "/hello"}, {"name", "hi.txt"}}),
            (json{{"ok", {{"path", m_dir + "/hi.txt"}}}}));
  EXPECT_EQ(call("fm_mkdir", {{"path", m_dir + "/a/b"}}), (json{{"ok", {{"path", m_dir + "/a/b"}}}}));
  EXPECT_EQ(call("fm_copy", {{"sources", {m_dir + "/hi.txt"}}, {"dest", m_dir + "/a"}}), (json{{"ok", {{"done", 1}}}}));
  EXPECT_EQ(call("fm_move", {{"sources", {m_dir + "/a"}}, {"dest", m_dir + "/a/b"}}),
            (json{{"err", "cannot move a folder into itself"}}));
  EXPECT_EQ(call("fm_props", {{"path", m_dir + "/a"}})["ok"]["contains"],
            (json{{"bytes", 5}, {"dirs", 1}, {"files", 1}}));
  EXPECT_EQ(call("fm_list", {{"path", std::string("/tmp\0/x", 7)}}),
            (json{{"err", "file name contained an unexpected NUL byte"}}));

  // The trash of the shell's own home.
  EXPECT_EQ(call("fm_trash", {{"paths", {m_dir + "/hi.txt"}}}), (json{{"ok", {{"done", 1}}}}));
  EXPECT_TRUE(std::filesystem::exists(home + "/.local/share/Trash/files/hi.txt"));
  EXPECT_TRUE(std::filesystem::exists(home + "/.local/share/Trash/info/hi.txt.trashinfo"));

  EXPECT_EQ(call("fm_open", {{"path", "-x"}}), (json{{"ok", nullptr}}));
  for (int i = 0; i < 200 && !std::filesystem::exists(m_dir + "/opened"); ++i) std::this_thread::sleep_for(10ms);
  std::ifstream opened(m_dir + "/opened");
  std::string line;
  std::getline(opened, line);
  EXPECT_EQ(line, "./-x");
}

}  // namespace
