// The window commands' rules: which words are operations, how sizes are held to their
// bounds, how labels are cleaned, which addresses open, and which permission requests
// the main webview grants.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "main/page_scripts.h"
#include "orvel/build_settings.h"
#include "windows/main_webview.h"
#include "windows/panel_window.h"
#include "windows/platform_address.h"
#include "windows/window_ctl.h"

namespace orvel::windows {
namespace {

// parse_window_op matches the whole word, case included, and gives an empty result for the rest.
// "size " and "sizes" show that it neither trims nor accepts a longer word that starts with a
// known one.
TEST(WindowOps, WordsAreExact) {
  EXPECT_EQ(parse_window_op("size"), WindowOp::Size);
  EXPECT_EQ(parse_window_op("notontop"), WindowOp::NotOnTop);
  EXPECT_EQ(parse_window_op("fullscreen"), WindowOp::Fullscreen);
  for (const char* word : {"Size", " size", "size ", "hide", "restore", "unmaximize", "", "sizes"})
    EXPECT_FALSE(parse_window_op(word)) << word;
}

// An empty side means the caller gave no number for it. The expected sides are compared exactly,
// as held_size returns whole numbers for these cases.
struct SizeCase {
  std::optional<double> width, height;
  double want_width, want_height;
};

// A missing side takes its default (1280 by 800); a given one is rounded to a whole number and
// held between the bounds, without regard to the other side. So {900, none} gives 900 by 800,
// 1000.5 becomes 1001, 700.4 becomes 700, and infinities end at the nearest bound: 7680 for the
// width, 240 for the height.
TEST(Sizes, HeldToTheirBoundsEachSideOnItsOwn) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const SizeCase ctl[] = {
      {{}, {}, 1280, 800},    {100.0, 100.0, 320, 240},   {10000.0, 9000.0, 7680, 4320},
      {-5.0, -1.0, 320, 240}, {1000.5, 700.4, 1001, 700}, {900.0, {}, 900, 800},
      {{}, 333.0, 1280, 333}, {319.6, 239.5, 320, 240},   {kInf, -kInf, 7680, 240},
  };
  for (const auto& c : ctl) {
    auto got = held_size(kWindowCtlSize, c.width, c.height);
    EXPECT_EQ(got.width, c.want_width) << c.width.value_or(-1);
    EXPECT_EQ(got.height, c.want_height) << c.height.value_or(-1);
  }
  // The panel shares the defaults and upper bounds but has higher lower ones: 100 by 100 becomes
  // 480 by 360 here, against 320 by 240 above.
  const SizeCase panel[] = {
      {{}, {}, 1280, 800},
      {100.0, 100.0, 480, 360},
      {10000.0, 9000.0, 7680, 4320},
  };
  for (const auto& c : panel) {
    auto got = held_size(kPanelWindowSize, c.width, c.height);
    EXPECT_EQ(got.width, c.want_width);
    EXPECT_EQ(got.height, c.want_height);
  }
}

// Other characters are dropped, not replaced, and the rest is cut to 48. "orvel battle: 7!" loses
// two spaces, the colon and the exclamation mark, giving "orvelbattle7". When nothing is left, the
// fallback label is used, just as for a missing label.
TEST(PanelLabel, KeepsAsciiLettersDigitsDashAndUnderscore) {
  // The explicit length 3 keeps the NUL inside the string; built from the literal alone, it would
  // end at "a" and the case would not test dropping a control byte.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "orvel-game"},
      {"", "orvel-game"},
      {"!?. /", "orvel-game"},
      {"\u0628\u0627\u0632\u06cc", "orvel-game"},  // Persian letters only
      {"orvel battle: 7!", "orvelbattle7"},
      {"private-\u00e9t\u00e9_1", "private-t_1"},
      {std::string("a\0b", 3), "ab"},
      {std::string(60, 'x'), std::string(48, 'x')},
      {"main", "main"},
  };
  for (const auto& [given, want] : cases) EXPECT_EQ(panel_label(given), want) << given.value_or("(none)");
}

TEST(PanelWindow, TitleAndSpec) {
  // A missing title gets the default, while an empty one is a choice by the caller and stays
  // empty.
  EXPECT_EQ(default_window_title(std::nullopt), "\u0627\u0648\u0631\u0648\u0644");
  EXPECT_EQ(default_window_title(std::string()), "");
  auto page = base::parse_address("https://APP.orvel.example:8443/app/chess?x=1");
  ASSERT_TRUE(page);
  // The second argument is the start address, which goes into the init script and not into the
  // window's own address. The width of 100 is raised to 480, and the missing height becomes 800.
  auto wanted = panel_window_spec({*page, "orvel-battle-1", 100.0, std::nullopt, std::nullopt},
                                  "https://app.orvel.example/app/terminal?standalone=1&sv=1.0.0.5");
  EXPECT_EQ(wanted.url, "https://app.orvel.example:8443/app/chess?x=1");
  EXPECT_EQ(wanted.label, "orvel-battle-1");
  EXPECT_EQ(wanted.width, 480);
  EXPECT_EQ(wanted.height, 800);
  EXPECT_EQ(wanted.title, "\u0627\u0648\u0631\u0648\u0644");
  EXPECT_EQ(wanted.init_script_frames, ov::ScriptFrames::TopOnly);
  // The assignment comes first, so the panel address is already set when the page scripts after it
  // run.
  EXPECT_EQ(wanted.init_script,
            "window.__OV_PANEL_URL=\"https://app.orvel.example/app/terminal?standalone=1&sv=1.0.0.5\";\n" +
                std::string(page_init_script()));
}

TEST(PageScripts, CarryTheMakersDomain) {
  const std::string scripts(page_init_script());
  EXPECT_NE(scripts.find(std::string("'") + settings::kMakerDomain + "'"), std::string::npos);
  EXPECT_EQ(scripts.find("@ORVEL_"), std::string::npos);
  const auto bridge = scripts.find("__ORVEL_DESKTOP_BRIDGE_INSTALLED__");
  const auto guard = scripts.find("__OV_SCOPE_GUARD__");
  const auto ready = scripts.find("orvel_app_ready");
  // find gives npos, the largest size_t, for text it does not find, so these comparisons also fail
  // when the bridge or guard marker is absent.
  EXPECT_LT(bridge, guard);
  EXPECT_LT(guard, ready);
}

TEST(PlatformAddress, OnlyHttpsOnTheStartHost) {
  const std::string start = "https://app.orvel.example/app/terminal?standalone=1";
  // An empty refusal means the address is accepted, and normalised is compared just in that case.
  struct Case {
    std::string url;
    std::optional<AddressRefusal> refusal;
    std::string normalised;
  };
  const Case cases[] = {
      {"https://app.orvel.example/app/chess", {}, "https://app.orvel.example/app/chess"},
      {"https://APP.Orvel.EXAMPLE/x", {}, "https://app.orvel.example/x"},
      {"https://app.orvel.example:8443/other?q#f", {}, "https://app.orvel.example:8443/other?q#f"},
      {"https://app.orvel.example:443/", {}, "https://app.orvel.example/"},
      {"https://user@app.orvel.example/", {}, "https://user@app.orvel.example/"},
      {"https://app.orvel.example@evil.example/", AddressRefusal::ForeignHost, ""},
      {"https://app.orvel.example./", AddressRefusal::ForeignHost, ""},
      {"https://web.orvel.example/", AddressRefusal::ForeignHost, ""},
      {"https://sub.app.orvel.example/", AddressRefusal::ForeignHost, ""},
      {"http://app.orvel.example/", AddressRefusal::ForeignHost, ""},
      {"wss://app.orvel.example/", AddressRefusal::ForeignHost, ""},
      {"https://app.orvel.example\\@evil.example/", AddressRefusal::BadAddress, ""},
      {"https://app.orvel.example/a b", AddressRefusal::BadAddress, ""},
      {std::string("https://app.orvel.example/\0x", 27), AddressRefusal::BadAddress, ""},
      {"not an address", AddressRefusal::BadAddress, ""},
      {"", AddressRefusal::BadAddress, ""},
  };
  for (const auto& c : cases) {
    auto got = platform_address(start, c.url);
    if (c.refusal) {
      // ASSERT leaves the test at once, so error() is not read from a result that holds an
      // address.
      ASSERT_FALSE(got) << c.url;
      EXPECT_EQ(got.error(), *c.refusal) << c.url;
    } else {
      ASSERT_TRUE(got) << c.url;
      EXPECT_EQ(got->text(), c.normalised);
    }
  }
  // An unusable start address has its own error, even though the requested address is well formed.
  auto broken = platform_address("not an address", "https://app.orvel.example/");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), AddressRefusal::NoPanelAddress);
}

TEST(Permissions, OnlyLocationAndMediaOfHttpsPagesOnTheStartHost) {
  using ov::PermissionDecision;
  using ov::PermissionKind;
  const auto host = permission_host("https://app.orvel.example/app/terminal");
  ASSERT_EQ(host, "app.orvel.example");
  EXPECT_FALSE(permission_host("https://"));
  struct Case {
    std::optional<std::string> page;
    PermissionKind kind;
    PermissionDecision want;
  };
  // The kind and the page must both pass: the start host over https still gets Deny for Other, and
  // UserMedia is denied over http. Case and port do not matter, so "APP.orvel.example:8443"
  // matches. A request without a page address is denied.
  const Case cases[] = {
      {"https://app.orvel.example/media", PermissionKind::UserMedia, PermissionDecision::Allow},
      {"https://APP.orvel.example:8443/x", PermissionKind::Geolocation, PermissionDecision::Allow},
      {"https://app.orvel.example/media", PermissionKind::Other, PermissionDecision::Deny},
      {"http://app.orvel.example/media", PermissionKind::UserMedia, PermissionDecision::Deny},
      {"https://other.example/", PermissionKind::UserMedia, PermissionDecision::Deny},
      {"https://sub.app.orvel.example/", PermissionKind::Geolocation, PermissionDecision::Deny},
      {"ov://localhost/index.html", PermissionKind::UserMedia, PermissionDecision::Deny},
      {"about:blank", PermissionKind::Geolocation, PermissionDecision::Deny},
      {std::nullopt, PermissionKind::Geolocation, PermissionDecision::Deny},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_permission(host, {c.kind, c.page}), c.want) << c.page.value_or("(none)");
  // Without a start host there is nothing to match, so even a page that was allowed above is
  // denied.
  EXPECT_EQ(decide_permission(std::nullopt, {PermissionKind::UserMedia, "https://app.orvel.example/"}),
            PermissionDecision::Deny);
}

}  // namespace
}  // namespace orvel::windows
