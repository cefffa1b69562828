// A page call's JSON text reads to the same value, and is refused exactly when the JSON
// reader refuses it, whether or not long strings were taken out of it first.
#include <gtest/gtest.h>

#include <string>

#include "orvel/base/json_reader.h"
#include "payload_json.h"

namespace {

using nlohmann::json;

std::string plain(size_t n, char first = 'A') {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
  return s;
}

TEST(PayloadJson, ReadsLikeTheJsonReader) {
  const std::string big = plain(9000);
  const std::string q = "\"" + big + "\"";
  const std::string texts[] = {
      "{\"data\":" + q + "}",
      "{\"data\":" + q + ",\"path\":\"/tmp/x\",\"n\":[1,-2,3.5,true,null]}",
      "{\"a\":[" + q + ",{\"b\":" + q + "}]," + "\"c\":" + q + "}",
      "{" + q + ":1}",  // a long key stays with the reader
      "{" + q + " \n: " + q + "}",
      "{\"data\":\"" + big + "\\n" + big + "\"}",  // an escape: not plain
      "{\"data\":\"" + big + "\xC3\xA9" + "\"}",   // not ASCII
      "{\"data\":\"" + big + "\xFF" + "\"}",       // not UTF-8: refused
      "{\"data\":\"" + big + "\t\"}",              // a raw control character: refused
      "{\"data\":\"\\u0000\",\"x\":" + q + "}",    // holds the mark: read as it is
      "{\"data\":" + q,                            // no closing brace
      "[" + q + ":1]",
      "{\"data\":\"" + big,  // unterminated
      q,
      q + q,
      "{\"data\":\"" + big + "\\\\\"}",
      "{\"data\":\"" + big + "\\\"\"}",
      "\"x\"",
      "",
  };
  for (const std::string& text : texts) {
    const json expected = json::parse(text, nullptr, false);
    const auto got = ov::parse_payload(text);
    const std::string shown = text.size() > 60 ? text.substr(0, 30) + "..." + text.substr(text.size() - 30) : text;
    if (expected.is_discarded()) {
      EXPECT_FALSE(got.has_value()) << shown;
    } else {
      ASSERT_TRUE(got.has_value()) << shown;
      EXPECT_EQ(*got, expected) << shown;
    }
  }
}

TEST(PayloadJson, AChunkOfTwoMebibytes) {
  const std::string text = "{\"data\":\"" + plain(2796204) + "\",\"path\":\"/tmp/orvel-tarnik/x.AppImage\"}";
  auto got = ov::parse_payload(text);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ((*got)["data"].get_ref<const std::string&>().size(), 2796204u);
  EXPECT_EQ((*got)["path"], "/tmp/orvel-tarnik/x.AppImage");
}

// Too deep is refused before anything walks the value, with or without a text long
// enough to be taken out and put back; at the limit, the long text is put back.
TEST(PayloadJson, NestingPastTheLimitIsRefused) {
  const std::string big = "\"" + plain(5000) + "\"";
  auto nested = [](size_t depth, const std::string& inside) {
    return "{\"data\":" + std::string(depth, '[') + inside + std::string(depth, ']') + "}";
  };
  const std::string refused[] = {
      nested(100000, big),
      nested(100000, big + "," + big),
      nested(100000, "1"),
      "{\"data\":" + big + ",\"x\":" + std::string(1000000, '['),
  };
  for (const std::string& text : refused) EXPECT_FALSE(ov::parse_payload(text).has_value()) << text.size();

  const size_t deepest = orvel::base::kJsonDepthLimit - 1;  // the arguments object is one level
  const auto got = ov::parse_payload(nested(deepest, big));
  ASSERT_TRUE(got.has_value());
  const json* inner = &(*got)["data"];
  for (size_t i = 0; i < deepest; ++i) inner = &(*inner)[0];
  EXPECT_EQ(*inner, plain(5000));
}

TEST(PayloadJson, LoneSurrogatesReadAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string big = plain(5000);
  const auto got = ov::parse_payload("{\"data\":\"x\\ud800\",\"big\":\"" + big + "\",\"k\\udc00\":1}");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (json{{"data", "x" + fffd}, {"big", big}, {"k" + fffd, 1}}));
}

}  // namespace
