// The real front-end map, built when every file of it is there.
#include <gtest/gtest.h>

#include <set>

#include "map_checks.h"
#include "orvel/config/frontend_files.h"

namespace orvel::config {
namespace {

TEST(FrontendFiles, HoldsEveryKey) {
  std::vector<std::string_view> keys;
  for (const EmbeddedFile& f : frontend_files().files()) keys.push_back(f.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"/app.js",
                                                 "/favicon.ico",
                                                 "/icon.png",
                                                 "/icon.svg",
                                                 "/index.html",
                                                 "/keys_menus.js",
                                                 "/orvel-logo-180.png",
                                                 "/orvel-logo.svg",
                                                 "/settings.js",
                                                 "/splash.html",
                                                 "/style.css",
                                                 "/tabs_panes.js",
                                                 "/text_input.js",
                                                 "/vazirmatn-var.woff2",
                                                 "/vazirmatn.woff2",
                                                 "/vendor/xterm/LICENSE",
                                                 "/vendor/xterm/addon-fit.js",
                                                 "/vendor/xterm/addon-search.js",
                                                 "/vendor/xterm/addon-unicode11.js",
                                                 "/vendor/xterm/addon-web-links.js",
                                                 "/vendor/xterm/xterm.css",
                                                 "/vendor/xterm/xterm.js",
                                                 "/words.js"}));
  test::expect_consistent(frontend_files());
}

TEST(FrontendFiles, DuplicatePairsServeIdenticalBytesFromOneStream) {
  auto map = frontend_files();
  for (auto [a, b] :
       {std::pair{"/vazirmatn.woff2", "/vazirmatn-var.woff2"}, std::pair{"/icon.svg", "/orvel-logo.svg"}}) {
    ASSERT_TRUE(map.find(a) && map.find(b));
    EXPECT_EQ(map.find(a)->brotli, map.find(b)->brotli) << a;
    EXPECT_EQ(map.get(a), map.get(b)) << a;
  }
  std::set<const uint8_t*> streams;
  for (const EmbeddedFile& f : map.files()) streams.insert(f.brotli);
  EXPECT_EQ(streams.size(), 21u);
}

TEST(FrontendFiles, ScriptHashesOfTheFiveScripts) {
  auto hashes = frontend_files().script_hashes();
  std::vector<std::string_view> keys;
  for (const CspHash& h : hashes) keys.push_back(h.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"/app.js", "/vendor/xterm/addon-web-links.js",
                                                 "/vendor/xterm/addon-search.js", "/vendor/xterm/addon-fit.js",
                                                 "/vendor/xterm/xterm.js"}));
}

TEST(FrontendFiles, PublishedFilesAreThePinnedOnes) {
  // Plain sizes of the npm packages' files as published.
  auto map = frontend_files();
  EXPECT_EQ(map.find("/vendor/xterm/xterm.js")->plain_size, 488663u);
  EXPECT_EQ(map.find("/vendor/xterm/xterm.css")->plain_size, 7112u);
  EXPECT_EQ(map.find("/vendor/xterm/addon-fit.js")->plain_size, 1521u);
  EXPECT_EQ(map.find("/vendor/xterm/addon-search.js")->plain_size, 78826u);
  EXPECT_EQ(map.find("/vendor/xterm/addon-web-links.js")->plain_size, 3100u);
  EXPECT_EQ(map.find("/vendor/xterm/LICENSE")->plain_size, 1261u);
  auto font = map.get("/vazirmatn.woff2");
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->substr(0, 4), "wOF2");
}

TEST(FrontendFiles, PagesAreThere) {
  auto map = frontend_files();
  for (const char* key : {"/index.html", "/splash.html"}) {
    auto page = map.get(key);
    ASSERT_TRUE(page.has_value()) << key;
    EXPECT_NE(page->find("<html"), std::string::npos) << key;
  }
  EXPECT_FALSE(map.get("index.html").has_value());
  EXPECT_FALSE(map.get("/Index.html").has_value());
}

}  // namespace
}  // namespace orvel::config
