// The embedded file map, over a fixture map made by the same build-time tool.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "map_checks.h"
#include "orvel/config/embedded_files.h"

namespace orvel::config::test {
const EmbeddedTable& fixture_table();
}

namespace orvel::config {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ORVEL_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

EmbeddedFileMap map() { return EmbeddedFileMap(test::fixture_table()); }

TEST(EmbeddedFiles, ServesThePlainBytesOfEachKey) {
  EXPECT_EQ(map().files().size(), 7u);
  EXPECT_EQ(map().get("/index.html"), fixture("index.html"));
  EXPECT_EQ(map().get("/app.js"), fixture("app.js"));
  EXPECT_EQ(map().get("/vendor/lib.js"), fixture("vendor/lib.js"));
  EXPECT_EQ(map().get("/empty.txt"), std::string());
  // Repeated reads give the same bytes.
  EXPECT_EQ(map().get("/vendor/lib.js"), map().get("/vendor/lib.js"));
}

TEST(EmbeddedFiles, LookupIsExact) {
  for (const char* key : {"index.html", "/INDEX.HTML", "/Index.html", "/index.htm", "/index.html/", "//index.html", "/",
                          "", "/vendor", "/vendor/", "lib.js", "/lib.js", "/index", "/zzz", "/\x01"}) {
    EXPECT_FALSE(map().get(key).has_value()) << key;
    EXPECT_EQ(map().find(key), nullptr) << key;
  }
}

TEST(EmbeddedFiles, EqualContentsShareOneStream) {
  const EmbeddedFile* a = map().find("/logo.svg");
  const EmbeddedFile* b = map().find("/logo-same.svg");
  const EmbeddedFile* c = map().find("/logo-copy.svg");  // another file, the same bytes
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->brotli, b->brotli);
  EXPECT_EQ(a->brotli, c->brotli);
  EXPECT_EQ(map().get("/logo.svg"), map().get("/logo-copy.svg"));
  EXPECT_NE(map().find("/index.html")->brotli, a->brotli);
}

TEST(EmbeddedFiles, StoredCompressed) {
  const EmbeddedFile* lib = map().find("/vendor/lib.js");
  ASSERT_NE(lib, nullptr);
  EXPECT_LT(lib->brotli_size, lib->plain_size / 2);
}

TEST(EmbeddedFiles, ScriptHashesInListedOrderMatchTheBytes) {
  auto hashes = map().script_hashes();
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_EQ(hashes[0].key, "/vendor/lib.js");
  EXPECT_EQ(hashes[1].key, "/app.js");
  EXPECT_EQ(hashes[1].value, test::csp_sha256(fixture("app.js")));
  test::expect_consistent(map());
}

TEST(EmbeddedFiles, KnownSha256Form) {
  // SHA-256 of the empty text, in the policy's source form.
  EXPECT_EQ(test::csp_sha256(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(Brotli, RefusesABrokenOrMissizedStream) {
  const EmbeddedFile* lib = map().find("/vendor/lib.js");
  ASSERT_NE(lib, nullptr);
  std::span<const uint8_t> stream(lib->brotli, lib->brotli_size);
  EXPECT_FALSE(brotli_decompress(stream, lib->plain_size - 1).has_value());
  EXPECT_FALSE(brotli_decompress(stream, lib->plain_size + 1).has_value());
  EXPECT_FALSE(brotli_decompress(stream.first(stream.size() / 2), lib->plain_size).has_value());
  const uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(brotli_decompress(junk, 10).has_value());
}

}  // namespace
}  // namespace orvel::config
