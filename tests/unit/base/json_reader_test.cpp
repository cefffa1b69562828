// Outside JSON: read as the JSON library reads it, no deeper than the limit however deep
// the text goes, and with lone surrogates read as U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "orvel/base/json_reader.h"

namespace {

using nlohmann::json;
using orvel::base::JsonReadError;
using orvel::base::kJsonDepthLimit;
using orvel::base::read_json;
using orvel::base::TopLevelKeys;

std::string nested_arrays(size_t depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

std::string nested_objects(size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

TEST(JsonReader, ReadsWhatTheJsonReaderReads) {
  const std::string texts[] = {
      R"({"path":"/tmp/x","n":[1,-2,3.5e3,true,false,null],"o":{"k":{}}})",
      R"("\u00e9\ud83d\ude00\n\"\\\/")",
      R"([18446744073709551615,-9223372036854775808,1.5])",
      " \t\n 7 \r\n",
      R"({"a":1,"a":2})",
      "[]",
  };
  for (const std::string& text : texts) {
    const auto got = read_json(text);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(*got, json::parse(text)) << text;
    EXPECT_EQ(got->dump(), json::parse(text).dump()) << text;
  }
  for (const char* text : {"", "{", "[1,]", "{\"a\":1} x", "\"\\x41\"", "\"\\u12\"", "'a'", "\"a\x01\""})
    EXPECT_EQ(read_json(text).error(), JsonReadError::Invalid) << text;
}

TEST(JsonReader, NestsNoDeeperThanTheLimit) {
  EXPECT_TRUE(read_json(nested_arrays(kJsonDepthLimit)).has_value());
  EXPECT_TRUE(read_json(nested_objects(kJsonDepthLimit)).has_value());
  struct Case {
    std::string name;
    std::string text;
  };
  const Case too_deep[] = {
      {"one level past", nested_arrays(kJsonDepthLimit + 1)},
      {"objects one level past", nested_objects(kJsonDepthLimit + 1)},
      {"100,000 levels", nested_arrays(100000)},
      {"a million levels, never closed", std::string(1000000, '[')},
      {"deep inside an object", "{\"data\":" + nested_arrays(100000, "\"x\"") + "}"},
  };
  for (const Case& c : too_deep) EXPECT_EQ(read_json(c.text).error(), JsonReadError::TooDeep) << c.name;

  // A value at the limit can be copied, compared and written on this thread's stack.
  const json deepest = *read_json(nested_objects(kJsonDepthLimit));
  const json copy = deepest;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(copy, deepest);
  EXPECT_EQ(copy.dump(), nested_objects(kJsonDepthLimit));
}

TEST(JsonReader, LoneSurrogatesReadAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    json value;
  };
  const Case cases[] = {
      {R"("\ud800")", fffd},
      {R"("a\udc00b")", "a" + fffd + "b"},
      {R"("\uD800\uDC00")", "\xF0\x90\x80\x80"},  // a pair stays a pair
      {R"("\ud800\ud800\udc00")", fffd + "\xF0\x90\x80\x80"},
      {R"("\udc00\ud800")", fffd + fffd},
      {R"("\ud800\u0041")", fffd + "A"},
      {R"("\ud800\n")", fffd + "\n"},
      {R"("\\ud800")", "\\ud800"},  // an escaped backslash, then plain letters
      {R"({"\ud800":["\udbff"]})", json{{fffd, {fffd}}}},
      {R"(["\"\ud800"])", json{"\"" + fffd}},
  };
  for (const Case& c : cases) {
    const auto got = read_json(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.value) << c.text;
  }
  // Text that is broken elsewhere stays refused.
  EXPECT_EQ(read_json(R"(["\ud800",])").error(), JsonReadError::Invalid);
  EXPECT_EQ(read_json(nested_arrays(kJsonDepthLimit + 1, R"("\ud800")")).error(), JsonReadError::TooDeep);
}

TEST(JsonReader, TopLevelKeysCanBeRequiredUnique) {
  EXPECT_EQ(read_json(R"({"a":1,"b":2,"a":3})", TopLevelKeys::Unique).error(), JsonReadError::DuplicateKey);
  EXPECT_EQ(*read_json(R"({"a":1,"b":2,"a":3})"), (json{{"a", 3}, {"b", 2}}));
  // Only the top level counts.
  EXPECT_EQ(*read_json(R"({"a":{"x":1,"x":2},"b":[{"y":1,"y":2}]})", TopLevelKeys::Unique),
            (json{{"a", {{"x", 2}}}, {"b", {{{"y", 2}}}}}));
}

}  // namespace
