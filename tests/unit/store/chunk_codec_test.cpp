// The download file name and the Base64 chunk decoder, as tables.
#include <gtest/gtest.h>

#include <string>

#include "store/chunk_codec.h"
#include "store_test_support.h"

namespace orvel::store {
namespace {

struct NameCase {
  std::string requested;
  std::string expected;  // the name, or the error text
  bool ok;
};

TEST(InstallerFileName, ReducesToASafeNameWithAKnownEnding) {
  const std::string long_stem(124, 'a');
  const NameCase cases[] = {
      {"../../etc/passwd.deb", "passwd.deb", true},
      {"C:\\Users\\x\\setup.EXE", "setup.EXE", true},
      {"my app (1).AppImage", "myapp1.AppImage", true},
      {"...tool.deb...", "tool.deb", true},
      {"Setup.MSI", "Setup.MSI", true},
      {"Tool-1.2_x86.appimage", "Tool-1.2_x86.appimage", true},
      {std::string("a\0b.deb", 7), "ab.deb", true},
      {"\xD8\xA7\xD9\x88.exe", "unsupported installer kind", false},
      {long_stem + ".exe", long_stem + ".exe", true},  // 128 bytes
      {long_stem + "a.exe", "bad installer name", false},
      {"....", "bad installer name", false},
      {"()[] !", "bad installer name", false},
      {"dir/", "bad installer name", false},
      {"archive.zip", "unsupported installer kind", false},
      {".deb", "unsupported installer kind", false},
      {"tool.deb.txt", "unsupported installer kind", false},
  };
  for (const NameCase& c : cases) {
    auto got = installer_file_name(c.requested);
    if (c.ok) {
      ASSERT_TRUE(got.has_value()) << c.requested << ": " << got.error();
      EXPECT_EQ(*got, c.expected);
    } else {
      ASSERT_FALSE(got.has_value()) << c.requested;
      EXPECT_EQ(got.error(), c.expected) << c.requested;
    }
  }
}

TEST(DecodeBase64Chunk, LenientStandardAlphabet) {
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"QUJD", "ABC"},
      {"QUJ", "AB"},
      {"QQ==", "A"},
      {"QQ", "A"},
      {"Q", ""},
      {"", ""},
      {" \t\r\n", ""},
      {"=QUJD", ""},
      {"QUJD\n  RA==", "ABCD"},
      {"Q U\tJ\rD", "ABC"},
      {"QQ==garbage*!", "A"},
      {"QUJDRA=!!", "ABCD"},
      {"+/+/", "\xFB\xFF\xBF"},
      {"AAAA", std::string(3, '\0')},
  };
  for (const auto& c : cases) {
    auto got = decode_base64_chunk(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.bytes) << c.text;
  }
  for (std::string bad : {"QU*D", "QUJD-_", "QUJDQUJD\x80", "QUJD\v", "QUJDQUJDQUJDQUJ\xC3\xA9"}) {
    auto got = decode_base64_chunk(bad);
    ASSERT_FALSE(got.has_value()) << bad;
    EXPECT_EQ(got.error(), "bad base64");
  }
}

TEST(DecodeBase64Chunk, RoundTripsEveryByteAtEveryAlignment) {
  std::string bytes;
  for (int i = 0; i < 3 * 256 + 7; ++i) bytes.push_back(static_cast<char>(i * 7 + i / 256));
  for (size_t cut = 0; cut < 7; ++cut) {
    const std::string piece = bytes.substr(0, bytes.size() - cut);
    std::string text = testing::base64(piece);
    EXPECT_EQ(decode_base64_chunk(text).value(), piece) << cut;
    // Blanks in the middle of a group send the decoder down its careful path and back.
    text.insert(text.size() / 2 + cut, "\r\n ");
    EXPECT_EQ(decode_base64_chunk(text).value(), piece) << cut;
  }
}

}  // namespace
}  // namespace orvel::store
