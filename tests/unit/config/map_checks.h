// Checks shared by the fixture map's tests and the real front-end map's.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "orvel/config/embedded_files.h"

namespace orvel::config::test {

inline std::string csp_sha256(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

// Keys sorted and unique, every entry decodes to its size, every hash matches its bytes.
inline void expect_consistent(const EmbeddedFileMap& map) {
  std::string_view previous;
  for (const EmbeddedFile& f : map.files()) {
    EXPECT_LT(previous, f.key);
    previous = f.key;
    EXPECT_TRUE(f.key.starts_with("/")) << f.key;
    auto bytes = map.get(f.key);
    ASSERT_TRUE(bytes.has_value()) << f.key;
    EXPECT_EQ(bytes->size(), f.plain_size) << f.key;
    EXPECT_EQ(map.find(f.key), &f);
  }
  for (const CspHash& h : map.script_hashes()) {
    EXPECT_EQ(h.kind, CspHashKind::Script);
    EXPECT_EQ(h.value.size(), 53u) << h.value;
    auto bytes = map.get(h.key);
    ASSERT_TRUE(bytes.has_value()) << h.key;
    EXPECT_EQ(h.value, csp_sha256(*bytes)) << h.key;
  }
  EXPECT_TRUE(map.page_hashes().empty());
}

}  // namespace orvel::config::test
