// The address parser: its normalised form and what it refuses.
#include <gtest/gtest.h>

#include "orvel/base/address.h"

namespace orvel::base {
namespace {

TEST(ParseAddress, NormalisedForm) {
  struct Case {
    const char* in;
    const char* text;  // as written back
    const char* host;
    std::optional<int> port;
    const char* path;
  };
  const Case cases[] = {
      {"HTTPS://App.Orvel.Example:443/Path?q=1#Frag", "https://app.orvel.example/Path?q=1#Frag", "app.orvel.example",
       std::nullopt, "/Path"},
      {"https://u:p@h.example:8443", "https://u:p@h.example:8443/", "h.example", 8443, "/"},
      {"https://u:@h.example/", "https://u:@h.example/", "h.example", std::nullopt, "/"},
      {"https://b\xC3\xBC"
       "cher.example/",
       "https://xn--bcher-kva.example/", "xn--bcher-kva.example", std::nullopt, "/"},
      {"http://[::1]:8080/x", "http://[::1]:8080/x", "[::1]", 8080, "/x"},
      {"http://[FE80::1]/", "http://[fe80::1]/", "[fe80::1]", std::nullopt, "/"},
      {"http://h:80", "http://h/", "h", std::nullopt, "/"},
      {"wss://h:443/s", "wss://h/s", "h", std::nullopt, "/s"},
      {"ftp://h:21", "ftp://h/", "h", std::nullopt, "/"},
      {"https://h:0/", "https://h:0/", "h", 0, "/"},
      {"https://h?#", "https://h/?#", "h", std::nullopt, "/"},
      {"https://h/a/../b/./c", "https://h/b/c", "h", std::nullopt, "/b/c"},
      {"https://app.example./", "https://app.example./", "app.example.", std::nullopt, "/"},
      {"file:///etc/hosts", "file:///etc/hosts", "", std::nullopt, "/etc/hosts"},
      {"mailto:x@y.example", "mailto:x@y.example", "", std::nullopt, "x@y.example"},
      {"ov://localhost/index.html", "ov://localhost/index.html", "localhost", std::nullopt, "/index.html"},
      {"about:blank", "about:blank", "", std::nullopt, "blank"},
  };
  for (const auto& c : cases) {
    auto a = parse_address(c.in);
    ASSERT_TRUE(a.has_value()) << c.in << ": " << a.error();
    EXPECT_EQ(a->text(), c.text) << c.in;
    EXPECT_EQ(a->host, c.host) << c.in;
    EXPECT_EQ(a->port, c.port) << c.in;
    EXPECT_EQ(a->path, c.path) << c.in;
  }
}

TEST(ParseAddress, PartsKeptApart) {
  auto a = parse_address("HTTPS://Us%40er:pa%3Ass@h.example/p?q=%41#f");
  ASSERT_TRUE(a.has_value()) << a.error();
  EXPECT_EQ(a->scheme, "https");
  EXPECT_EQ(a->user, "Us%40er");
  EXPECT_EQ(a->password, "pa%3Ass");
  EXPECT_EQ(a->query, "q=A");  // unreserved escapes are decoded
  EXPECT_EQ(a->fragment, "f");
  auto bare = parse_address("https://h.example/");
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->user || bare->password || bare->query || bare->fragment);
}

TEST(ParseAddress, RefusesWhereParsersDisagree) {
  struct Case {
    std::string in;
    const char* error;  // nullptr: GUri's own message
  };
  const Case cases[] = {
      {"", "empty address"},
      {"https://h.example/a b", "address has a blank, control character or backslash"},
      {"https://h.example\\@evil.example/", "address has a blank, control character or backslash"},
      {"https://h.example/\t", "address has a blank, control character or backslash"},
      {std::string("https://h.example/\0x", 20), "address has a blank, control character or backslash"},
      {"https://h.example/\x7F", "address has a blank, control character or backslash"},
      {"https://h.example/\xFF", "address is not UTF-8"},
      {"https:h.example", "address has no host"},
      {"https:///h.example", "address has no host"},
      {"ws:h.example", "address has no host"},
      {"https://a@b@h.example/", "address has more than one @ in its authority"},
      {"https://app%2Eorvel.example/", "address has a percent sign in its host"},
      {"http://[fe80::1%25eth0]/", "address has a percent sign in its host"},
      {"https://h..example/", "empty label in host"},
      {"https://.h.example/", "empty label in host"},
      {"https://a!b.example/", "bad character in host"},
      {"https://h.example:99999/", nullptr},
      {"https://h.example/p%zz", nullptr},
      {"relative/path", nullptr},
      {"/absolute/path", nullptr},
  };
  for (const auto& c : cases) {
    auto a = parse_address(c.in);
    ASSERT_FALSE(a.has_value()) << c.in << " -> " << a->text();
    if (c.error) {
      EXPECT_EQ(a.error(), c.error) << c.in;
    }
    EXPECT_FALSE(a.error().empty()) << c.in;
  }
}

TEST(DefaultPort, SpecialSchemesOnly) {
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("ftp"), 21);
  EXPECT_EQ(default_port("file"), -1);
  EXPECT_EQ(default_port("socks"), -1);
}

}  // namespace
}  // namespace orvel::base
