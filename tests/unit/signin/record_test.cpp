// Reading, validating and writing the stored shared record.
#include <gtest/gtest.h>

#include <string>

#include "orvel/signin/record.h"

using namespace orvel::signin;

namespace {

const std::string kToken = "tok-0123456789abcdef";  // 20 bytes

std::string object(const std::string& body) { return "{" + body + "}"; }

}  // namespace

TEST(RecordRead, AcceptedAndRefusedTexts) {
  struct Case {
    std::string text;
    bool readable;
  };
  const std::string rt = "\"refresh_token\":\"" + kToken + "\"";
  const Case cases[] = {
      {object("\"v\":1,\"user_id\":\"u-1\"," + rt + ",\"updated_at\":5"), true},
      {object("\"updated_at\":5," + rt + ",\"user_id\":\"u-1\",\"v\":1"), true},
      {" { \"v\" : 1 , \"user_id\" : \"u_1\" , " + rt + " , \"updated_at\" : -5 }\n", true},
      {object("\"v\":1,\"extra\":{\"v\":2},\"user_id\":\"u\"," + rt + ",\"updated_at\":0"), true},
      {"[1,\"u\",\"" + kToken + "\",9223372036854775807]", true},
      // Duplicate, missing and mistyped keys.
      {object("\"v\":1,\"v\":1,\"user_id\":\"u\"," + rt + ",\"updated_at\":0"), false},
      {object("\"v\":1,\"user_id\":\"u\",\"user_id\":\"w\"," + rt + ",\"updated_at\":0"), false},
      {object("\"v\":1,\"user_id\":\"u\"," + rt), false},
      {object("\"v\":\"1\",\"user_id\":\"u\"," + rt + ",\"updated_at\":0"), false},
      {object("\"v\":1.0,\"user_id\":\"u\"," + rt + ",\"updated_at\":0"), false},
      {object("\"v\":1,\"user_id\":7," + rt + ",\"updated_at\":0"), false},
      {object("\"v\":1,\"user_id\":\"u\"," + rt + ",\"updated_at\":1.5"), false},
      {object("\"v\":1,\"user_id\":\"u\"," + rt + ",\"updated_at\":9223372036854775808"), false},
      // Wrong version, also outside 0..255.
      {object("\"v\":2,\"user_id\":\"u\"," + rt + ",\"updated_at\":0"), false},
      {object("\"v\":256,\"user_id\":\"u\"," + rt + ",\"updated_at\":0"), false},
      {object("\"v\":-1,\"user_id\":\"u\"," + rt + ",\"updated_at\":0"), false},
      // Arrays of the wrong length, text after the value, not JSON.
      {"[1,\"u\",\"" + kToken + "\"]", false},
      {"[1,\"u\",\"" + kToken + "\",0,0]", false},
      {object("\"v\":1,\"user_id\":\"u\"," + rt + ",\"updated_at\":0") + "x", false},
      {"", false},
      {"null", false},
      // Nested past the reader's limit.
      {object("\"v\":1,\"user_id\":\"u\"," + rt + ",\"updated_at\":0,\"extra\":" + std::string(1000, '[') +
              std::string(1000, ']')),
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(shared_record_parse(c.text).has_value(), c.readable) << c.text;
}

TEST(RecordRead, FieldValues) {
  auto r = shared_record_parse("[1,\"abc\",\"" + kToken + "\",-42]");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->v, 1);
  EXPECT_EQ(r->user_id, "abc");
  EXPECT_EQ(r->refresh_token, kToken);
  EXPECT_EQ(r->updated_at, -42);
}

TEST(RecordRules, BoundsAndCharacterSets) {
  struct Case {
    std::string user_id;
    std::string token;
    bool valid;
  };
  const Case cases[] = {
      {std::string(64, 'a'), kToken, true},
      {std::string(65, 'a'), kToken, false},
      {"", kToken, false},
      {"a.b", kToken, false},
      {"a b", kToken, false},
      {"A-z_09", kToken, true},
      {"u", std::string(15, 't'), false},
      {"u", std::string(16, 't'), true},
      {"u", std::string(4096, 't'), true},
      {"u", std::string(4097, 't'), false},
      {"u", "aZ09+-./=_~aZ09+-", true},
      {"u", kToken + " ", false},
      {"u", kToken + "%", false},
      {"u", kToken + "\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shared_record_new(c.user_id, c.token).has_value(), c.valid) << c.user_id.size() << "/" << c.token.size();
    // The reader applies the same rules to what it finds.
    const std::string stored = "[1,\"" + c.user_id + "\",\"" + c.token + "\",0]";
    EXPECT_EQ(shared_record_parse(stored).has_value(), c.valid);
  }
  EXPECT_TRUE(token_chars_valid(""));
}

TEST(RecordWrite, CompactWithFixedKeyOrder) {
  SharedRecord r{1, "u-1", "a/b+c=d~e_f.g-h0", 0};
  EXPECT_EQ(shared_record_to_json(r),
            "{\"v\":1,\"user_id\":\"u-1\",\"refresh_token\":\"a/b+c=d~e_f.g-h0\",\"updated_at\":0}");
  r.updated_at = -3;
  EXPECT_NE(shared_record_to_json(r).find("\"updated_at\":-3}"), std::string::npos);
  auto made = shared_record_new("u", kToken);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->v, 1);
  EXPECT_NEAR(static_cast<double>(made->updated_at), static_cast<double>(now_unix_millis()), 5000.0);
  auto back = shared_record_parse(shared_record_to_json(*made));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->updated_at, made->updated_at);
}
