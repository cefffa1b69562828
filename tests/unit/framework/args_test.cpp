// Argument decoding by key, with the framework's exact error texts, and reply encoding.
#include <gtest/gtest.h>

#include "ov/args.h"

namespace {

using nlohmann::json;

// Builds a call with JSON arguments; the empty braces are its bytes payload.
ov::CommandCall call_with(const char* name, json args) {
  return ov::CommandCall(ov::AppHandle(), name, std::move(args), {}, "main", ov::Responder());
}

// The optional reads have two layers: the outer result says whether decoding worked, the inner
// optional whether a value was there. That is why `.value()` succeeds here and can still hold
// nullopt.
TEST(Args, RequiredAndOptionalReads) {
  auto call = call_with("pty_write", json{{"id", 7}, {"data", "ls\n"}, {"none", nullptr}, {"cols", 80}});
  EXPECT_EQ(ov::args::u32(call, "id").value(), 7u);
  EXPECT_EQ(ov::args::text(call, "data").value(), "ls\n");
  EXPECT_EQ(ov::args::opt_text(call, "none").value(), std::nullopt);     // null is absent
  EXPECT_EQ(ov::args::opt_text(call, "missing").value(), std::nullopt);  // so is a missing key
  EXPECT_EQ(ov::args::opt_u16(call, "cols").value(), 80);
  EXPECT_EQ(ov::args::opt_f32(call, "none").value(), std::nullopt);
}

TEST(Args, ErrorTexts) {
  struct Case {
    json args;
    std::string expected_prefix;
  };
  // 4294967296 is one more than a u32 can hold. Neither 1.5 nor the string "1" is converted: a
  // number must already be a whole JSON number in range.
  const Case cases[] = {
      {json::object(), "command pty_write missing required key id"},
      {json{{"id", -1}}, "invalid args `id` for command `pty_write`: "},
      {json{{"id", 4294967296ull}}, "invalid args `id` for command `pty_write`: "},
      {json{{"id", 1.5}}, "invalid args `id` for command `pty_write`: "},
      {json{{"id", "1"}}, "invalid args `id` for command `pty_write`: "},
  };
  for (const auto& c : cases) {
    auto call = call_with("pty_write", c.args);
    auto r = ov::args::u32(call, "id");
    ASSERT_FALSE(r.has_value()) << c.args.dump();
    // With start position 0, rfind can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(r.error().rfind(c.expected_prefix, 0), 0u) << r.error();
    // A prefix that ends in a space must be followed by a reason, whose wording is left open; the
    // missing-key text ends without one.
    if (c.expected_prefix.back() == ' ') {
      EXPECT_GT(r.error().size(), c.expected_prefix.size()) << "says why";
    }
  }
  // Optional covers only absent or null: a value of the wrong type is still an error.
  auto speak = call_with("tts_speak", json{{"rate", "fast"}});
  EXPECT_EQ(ov::args::opt_f32(speak, "rate").error().rfind("invalid args `rate` for command `tts_speak`: ", 0), 0u);
  auto kill = call_with("sysmon_kill", json{{"tree", "yes"}});
  EXPECT_FALSE(ov::args::opt_bool(kill, "tree").has_value());
  // One element of the wrong type fails the whole list; the valid "a" is not returned alone.
  auto list = call_with("fm_trash", json{{"paths", json::array({"a", 1})}});
  EXPECT_EQ(ov::args::text_list(list, "paths").error().rfind("invalid args `paths` for command `fm_trash`: ", 0), 0u);
  // 65536 does not fit a u16.
  auto resize = call_with("pty_resize", json{{"cols", 65536}});
  EXPECT_FALSE(ov::args::u16(resize, "cols").has_value());
}

TEST(Args, BytesPayload) {
  // Here the JSON arguments are nullopt and the bytes are set, so even a required read reports the
  // payload kind instead of a missing key.
  ov::CommandCall bytes(ov::AppHandle(), "fm_list", std::nullopt, {1, 2, 3}, "main", ov::Responder());
  EXPECT_EQ(ov::args::text(bytes, "path").error(),
            "command fm_list expected a value for key path but the IPC call used a bytes payload");
}

TEST(Replies, KeysInByteOrderAndExactlyOnce) {
  int calls = 0;
  std::string text;
  bool ok = false;
  {
    // The callback writes to the variables outside the block, which must outlive the responder
    // because its destructor may call back too.
    ov::Responder r([&](bool success, std::string body) {
      ++calls;
      ok = success;
      text = std::move(body);
    });
    // The keys are set in the opposite order to the expected text: the JSON object keeps them
    // sorted, so "id" comes out first.
    json reply;
    reply["shell"] = "/bin/sh";
    reply["id"] = 1;
    r.resolve(reply);
    r.reject("late");  // a second answer is ignored
  }
  // Checked after the block, so the count also covers the destructor: an answered responder does
  // not reject again when it goes away.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, R"({"id":1,"shell":"/bin/sh"})");

  // Dropped unanswered: the call is rejected, so no page promise hangs.
  calls = 0;
  {
    // `ok` is still true from the first part, so only a callback with false can make the check
    // below pass.
    ov::Responder r([&](bool success, std::string) { ++calls, ok = success; });
  }
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(ok);

  // A non-finite number is written as null; an error text travels as a JSON string.
  ov::Responder n([&](bool, std::string body) { text = std::move(body); });
  // JSON has no notation for infinity, so the number is lost but the reply remains valid JSON.
  n.resolve(json{{"v", std::numeric_limits<double>::infinity()}});
  EXPECT_EQ(text, R"({"v":null})");
  ov::Responder e([&](bool, std::string body) { text = std::move(body); });
  // The body is already encoded: it gains outer quotes and its inner quotes are escaped, so a
  // receiver must parse it as JSON to get the text back.
  e.reject("say \"no\"");
  EXPECT_EQ(text, R"("say \"no\"")");
}

}  // namespace
