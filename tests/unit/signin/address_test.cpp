// Percent-encoding, the path of an address, the hand-off address, the directory name
// and the marker's number.
#include <gtest/gtest.h>

#include <limits>

#include "orvel/build_settings.h"
#include "orvel/signin/directory.h"
#include "orvel/signin/marker.h"
#include "orvel/signin/url.h"
#include "orvel/test_support/env_guard.h"

using namespace orvel::signin;
using orvel::test_support::EnvGuard;

TEST(PercentEncode, UnreservedKeptOthersEncoded) {
  EXPECT_EQ(percent_encode_component("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode_component(" /"), "%20%2F");
  EXPECT_EQ(percent_encode_component("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(percent_encode_component("a+b&c=d?#%"), "a%2Bb%26c%3Dd%3F%23%25");
  EXPECT_EQ(percent_encode_component(std::string("\0\x7F", 2)), "%00%7F");
}

TEST(PathAndQuery, Table) {
  struct Case {
    const char* address;
    const char* path;
  };
  const Case cases[] = {
      {"", "/"},
      {"host.example", "/"},
      {"https://h.example", "/"},
      {"https://h.example/app/terminal?standalone=1", "/app/terminal?standalone=1"},
      {"https://h?x=1", "/?x=1"},
      {"https://h#top", "/#top"},
      {"https://h//a//b", "/a//b"},
      {"  https://h/p?q#f \n", "/p?q#f"},
      {"/already", "/already"},
      {"///x", "/x"},
      {"a://b://c/d", "/c/d"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_path_and_query(c.address), c.path) << c.address;
}

TEST(SessionUrl, OriginTicketAndNext) {
  EXPECT_EQ(build_session_url("Ticket-0123456789_~.", "/"),
            std::string(orvel::settings::kPlatformOrigin) + "/api/sso/session?ticket=Ticket-0123456789_~.&next=%2F");
  EXPECT_EQ(build_session_url("a b", "/app?x=1"),
            std::string(orvel::settings::kPlatformOrigin) + "/api/sso/session?ticket=a%20b&next=%2Fapp%3Fx%3D1");
}

TEST(SharedDirName, HashOfHome) {
  EXPECT_EQ(shared_signin_dir_name(std::nullopt), "orvel-signin-84222325");
  EXPECT_EQ(shared_signin_dir_name(""), "orvel-signin-84222325");
  EXPECT_EQ(shared_signin_dir_name("abc"), "orvel-signin-0541574b");
  EXPECT_EQ(shared_signin_dir_name("/home/user"), "orvel-signin-09ba673d");
}

TEST(SharedDirName, ChosenFromTheEnvironment) {
  struct Case {
    std::optional<std::string> signin_dir, runtime, tmp, home;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "/run/user/7", std::nullopt, std::nullopt, "/run/user/7/orvel-signin-84222325"},
      {std::nullopt, "/run/user/7/", "/t", "abc", "/run/user/7/orvel-signin-0541574b"},
      {"", "", "/var/tmp", "/home/user", "/var/tmp/orvel-signin-09ba673d"},
      {std::nullopt, std::nullopt, std::nullopt, "abc", "/tmp/orvel-signin-0541574b"},
      {"/custom/dir", "/run/user/7", std::nullopt, "abc", "/custom/dir"},
      {std::nullopt, "/r", std::nullopt, "\xFF", "/r/orvel-signin-84222325"},
  };
  for (const auto& c : cases) {
    EnvGuard env;
    env.set("ORVEL_SIGNIN_DIR", c.signin_dir);
    env.set("XDG_RUNTIME_DIR", c.runtime);
    env.set("TMPDIR", c.tmp);
    env.set("HOME", c.home);
    EXPECT_EQ(shared_signin_dir(), c.expected);
  }
}

TEST(MarkerText, Parse) {
  struct Case {
    const char* text;
    int64_t value;
  };
  const Case cases[] = {
      {"42", 42},
      {" 42\n", 42},
      {"+42", 42},
      {"042", 42},
      {"-7", -7},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"4 2", 0},
      {"42ms", 0},
      {"+-1", 0},
      {"9223372036854775808", 0},
      {"-9223372036854775809", 0},
      {"99999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_signed_out_at(c.text), c.value) << c.text;
}

TEST(MarkerText, NextValueGrowsAndSaturates) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(next_signed_out_at(1000, 0), 1000);
  EXPECT_EQ(next_signed_out_at(1000, 1000), 1001);
  EXPECT_EQ(next_signed_out_at(1000, 5000), 5001);
  EXPECT_EQ(next_signed_out_at(1000, -5), 1000);
  EXPECT_EQ(next_signed_out_at(1000, kMax), kMax);
  EXPECT_EQ(next_signed_out_at(1000, kMax - 1), kMax);
}
