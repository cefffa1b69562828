// Identity, semantic version, window icon and the assembled context.
#include <gtest/gtest.h>

#include "orvel/config/app_context.h"

namespace orvel::config::test {
const EmbeddedTable& fixture_table();
}

namespace orvel::config {
namespace {

TEST(Identity, BuiltInValues) {
  EXPECT_EQ(kProductName, "Orvel-terminal");
  EXPECT_EQ(kVersion, "1.0.0");
  EXPECT_EQ(kIdentifier, "io.orvel.desktop.terminal");
  EXPECT_EQ(kDescription.size(), 37u);
  EXPECT_EQ(kDescription, "Orvel desktop standalone \xE2\x80\x94 terminal");
  BuiltinConfig c = builtin_config();
  EXPECT_TRUE(c.windows.empty());
  EXPECT_TRUE(c.with_global_api);
  EXPECT_FALSE(c.gtk_application_id);
  EXPECT_FALSE(c.content_security_policy.has_value());
  EXPECT_FALSE(c.freeze_prototype);
  EXPECT_FALSE(c.asset_protocol);
  EXPECT_TRUE(c.capabilities.empty());
  EXPECT_TRUE(c.response_headers.empty());
  EXPECT_TRUE(c.plugin_settings.empty());
  EXPECT_EQ(c.icons, (std::vector<std::string>{"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"}));
}

TEST(Identity, PackageIdentity) {
  auto p = package_identity();
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->name, "Orvel-terminal");
  EXPECT_EQ(p->version, (SemanticVersion{1, 0, 0, {}, {}}));
  EXPECT_EQ(p->authors, "Orvel");
  EXPECT_EQ(p->package_name, "orvel_terminal");
}

TEST(SemanticVersion, Parses) {
  auto v = parse_semantic_version("1.0.0");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, (SemanticVersion{1, 0, 0, {}, {}}));

  auto full = parse_semantic_version("12.34.56-rc.1-x+build.007");
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(full->major, 12u);
  EXPECT_EQ(full->minor, 34u);
  EXPECT_EQ(full->patch, 56u);
  EXPECT_EQ(full->pre_release, (std::vector<std::string>{"rc", "1-x"}));
  EXPECT_EQ(full->build_metadata, (std::vector<std::string>{"build", "007"}));

  auto big = parse_semantic_version("18446744073709551615.0.0");
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->major, 18446744073709551615ull);
}

TEST(SemanticVersion, Refuses) {
  for (const char* text :
       {"", "1", "1.0", "1.0.0.1", "1.0.0.5", "01.0.0", "1.00.0", "1.0.x", "1..0", "-1.0.0", "1.0.0-", "1.0.0+",
        "1.0.0-01", "1.0.0-a..b", "1.0.0-a_b", "18446744073709551616.0.0", " 1.0.0", "v1.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(text).has_value()) << text;
  }
}

TEST(WindowIcon, Is32By32RgbaWithTransparentEdges) {
  auto icon = builtin_window_icon();
  ASSERT_EQ(icon.size(), 4096u);
  auto alpha = [&](int x, int y) { return icon[(y * 32 + x) * 4 + 3]; };
  for (int y : {0, 1, 2, 3, 30, 31})
    for (int x = 0; x < 32; ++x) {
      size_t i = (y * 32 + x) * 4;
      EXPECT_EQ(icon[i] | icon[i + 1] | icon[i + 2] | icon[i + 3], 0) << x << "," << y;
    }
  // Corners cut round; the body opaque; the shadow faint.
  EXPECT_EQ(alpha(2, 4), 0);
  EXPECT_EQ(alpha(29, 28), 0);
  EXPECT_EQ(alpha(16, 16), 255);
  EXPECT_GT(alpha(16, 29), 0);
  EXPECT_LT(alpha(16, 29), 128);
  // The three dots in the title bar and the green prompt.
  auto rgb = [&](int x, int y) {
    size_t i = (y * 32 + x) * 4;
    return std::array<int, 3>{icon[i], icon[i + 1], icon[i + 2]};
  };
  EXPECT_EQ(rgb(6, 6), (std::array<int, 3>{201, 103, 112}));
  EXPECT_EQ(rgb(10, 6), (std::array<int, 3>{240, 199, 103}));
  EXPECT_EQ(rgb(14, 6), (std::array<int, 3>{105, 209, 138}));
  auto chevron = rgb(6, 13);
  EXPECT_GT(chevron[1], 180);
  auto body = rgb(24, 16);
  EXPECT_LT(body[0], 60);
}

TEST(AppContext, BuildsAndServesTheFramework) {
  auto record = build_app_context(EmbeddedFileMap(test::fixture_table()));
  ASSERT_TRUE(record.has_value()) << record.error();
  EXPECT_EQ(record->manifests.size(), 11u);
  EXPECT_EQ(record->access.allowed().size(), 148u);
  EXPECT_EQ(record->package.name, "Orvel-terminal");

  auto shared = std::make_shared<const AppContextRecord>(std::move(*record));
  ov::AppContext ctx = to_framework_context(shared);
  EXPECT_EQ(ctx.product_name, "Orvel-terminal");
  EXPECT_EQ(ctx.version, "1.0.0");
  EXPECT_EQ(ctx.identifier, "io.orvel.desktop.terminal");
  EXPECT_EQ(ctx.window_icon_size, 32);
  EXPECT_EQ(ctx.window_icon_rgba.size(), 4096u);
  EXPECT_EQ(ctx.window_icon_rgba.data(), builtin_window_icon().data());  // referenced, not copied

  shared.reset();  // the closures keep the record alive
  ASSERT_TRUE(ctx.asset("/index.html").has_value());
  EXPECT_FALSE(ctx.asset("index.html").has_value());
  ov::PageOrigin local{ov::PageOrigin::Kind::Local, ""};
  EXPECT_TRUE(ctx.admits({"pty_spawn", "main", "main", local}));
  EXPECT_FALSE(ctx.admits({"pty_spawn", "splash", "splash", local}));
  EXPECT_FALSE(ctx.admits({"plugin:window|set_size", "main", "main", local}));
}

}  // namespace
}  // namespace orvel::config
