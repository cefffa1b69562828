// Origin patterns in the URL Pattern constructor-string form, and the page-address
// parse they compare against.
#include <gtest/gtest.h>

#include "orvel/config/origin_pattern.h"
#include "orvel/config/page_address.h"

namespace orvel::config {
namespace {

// Pins two parsers against literal strings: parse_page_address, which splits a URL into normalised
// components, and OriginPattern, whose compile() splits a pattern into the same components and
// whose matches_url() compares them with a URL's. A test asserts has_value() before it reads a
// result, so a refused input ends it with the parser's own error text. The parse tests matter to
// the matching table too: its rows on letter case and on port 443 expect the same normal form, a
// lower-case host and an empty default port. The tests share no state and can run in any order.
TEST(PageAddress, NormalisesSchemeHostAndDefaultPort) {
  auto a = parse_page_address("HTTPS://App.Orvel.Example:443/Path?q=1#Frag");
  ASSERT_TRUE(a.has_value()) << a.error();
  EXPECT_EQ(a->protocol, "https");
  EXPECT_EQ(a->hostname, "app.orvel.example");
  EXPECT_EQ(a->port, "");
  EXPECT_EQ(a->pathname, "/Path");
  EXPECT_EQ(a->search, "q=1");
  EXPECT_EQ(a->hash, "Frag");
}

TEST(PageAddress, KeepsOtherPortsAndCredentials) {
  auto a = parse_page_address("https://u:p@app.orvel.example:8443");
  ASSERT_TRUE(a.has_value()) << a.error();
  EXPECT_EQ(a->port, "8443");
  EXPECT_EQ(a->username, "u");
  EXPECT_EQ(a->password, "p");
  // The URL ends after its port, yet the pathname is one slash and not empty.
  EXPECT_EQ(a->pathname, "/");
}

TEST(PageAddress, AppliesIdna) {
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // c of "cher" would become part of the \xBC escape.
  auto a = parse_page_address(
      "https://b\xC3\xBC"
      "cher.orvel.example/");
  ASSERT_TRUE(a.has_value()) << a.error();
  // Only the label with the non-ASCII letter is converted; the others stay as they are.
  EXPECT_EQ(a->hostname, "xn--bcher-kva.orvel.example");
}

TEST(PageAddress, BracketsIpv6) {
  auto a = parse_page_address("http://[::1]:8080/");
  ASSERT_TRUE(a.has_value()) << a.error();
  // The brackets stay in the hostname, which keeps the colons of the address apart from the one
  // before the port.
  EXPECT_EQ(a->hostname, "[::1]");
  EXPECT_EQ(a->port, "8080");
}

TEST(PageAddress, RefusesWhereParsersDisagree) {
  // Each text breaks a rule of its own: spaces or a newline, a backslash that some parsers read as
  // a slash, missing or extra slashes after the scheme, a second @, an escaped dot in the host,
  // empty host labels, a port above 65535, no host, no scheme, a control byte, a byte that is not
  // UTF-8. Refusal is the only outcome accepted, not a repaired address.
  for (const char* url :
       {"", "https://app.orvel.example/a b", " https://app.orvel.example/", "https://app.orvel.example/\n",
        "https://app.orvel.example\\@evil.example/", "https:app.orvel.example", "https:///app.orvel.example",
        "https://a@b@app.orvel.example/", "https://app%2Eorvel.example/", "https://.orvel.example/",
        "https://a..orvel.example/", "https://app.orvel.example:99999/", "https://", "no-scheme", "https://\x7F/",
        "https://app.orvel.example/\xFF"}) {
    EXPECT_FALSE(parse_page_address(url).has_value()) << url;
  }
}

TEST(OriginPatternCompile, ConstructorStringDefaults) {
  auto p = OriginPattern::compile("https://*.orvel.example");
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->component(OriginPattern::Protocol).text(), "https");
  EXPECT_EQ(p->component(OriginPattern::Username).text(), "*");
  EXPECT_EQ(p->component(OriginPattern::Password).text(), "*");
  EXPECT_EQ(p->component(OriginPattern::Hostname).text(), "*.orvel.example");
  // Empty means the scheme's default port, not any port. The wildcards around it do mean anything,
  // so credentials, path, query and hash do not affect a match.
  EXPECT_EQ(p->component(OriginPattern::Port).text(), "");
  EXPECT_EQ(p->component(OriginPattern::Pathname).text(), "*");
  EXPECT_EQ(p->component(OriginPattern::Search).text(), "*");
  EXPECT_EQ(p->component(OriginPattern::Hash).text(), "*");
}

TEST(OriginPatternCompile, SlashPathAndDefaultPortNormalise) {
  auto p = OriginPattern::compile("https://app.orvel.example:443/");
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->component(OriginPattern::Port).text(), "");
  // A lone slash counts as no path given, so this pattern still covers every page of the origin.
  EXPECT_EQ(p->component(OriginPattern::Pathname).text(), "*");
}

TEST(OriginPatternCompile, NamedPartsAreKept) {
  auto p = OriginPattern::compile("https://app.orvel.example:8443/app/t?x=*#top");
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->component(OriginPattern::Port).text(), "8443");
  EXPECT_EQ(p->component(OriginPattern::Pathname).text(), "/app/t");
  EXPECT_EQ(p->component(OriginPattern::Search).text(), "x=*");
  EXPECT_EQ(p->component(OriginPattern::Hash).text(), "top");
  EXPECT_TRUE(p->matches_url("https://app.orvel.example:8443/app/t?x=1#top"));
  EXPECT_FALSE(p->matches_url("https://app.orvel.example:8443/other?x=1#top"));
  EXPECT_FALSE(p->matches_url("https://app.orvel.example:8443/app/t?y=2#top"));
  // Only the port differs: the URL has the default one, which is empty, against "8443".
  EXPECT_FALSE(p->matches_url("https://app.orvel.example/app/t?x=1#top"));

  auto wild = OriginPattern::compile("https://app.orvel.example/app/*#top");
  ASSERT_TRUE(wild.has_value()) << wild.error();
  // The query stands between two parts that were given, yet leaving it out still makes it a
  // wildcard. The second URL below therefore fails on its hash alone.
  EXPECT_EQ(wild->component(OriginPattern::Search).text(), "*");
  EXPECT_TRUE(wild->matches_url("https://app.orvel.example/app/terminal?any#top"));
  EXPECT_FALSE(wild->matches_url("https://app.orvel.example/app/terminal#other"));
}

TEST(OriginPatternCompile, RefusesWhatItDoesNotSupport) {
  // Named groups, bracketed groups, braces and modifiers after a star are pattern syntax, and must
  // be refused here instead of being taken as literal text. The rest lack a scheme, its slashes or
  // a host, or are malformed.
  for (const char* text : {"app.orvel.example", "https:app.orvel.example", "https://:name.orvel.example",
                           "https://(a|b).orvel.example", "https://{a}.orvel.example", "https://*?.orvel.example",
                           "https://x/a*?", "https://a@b@c", "https://:8443", "https://[::1", "https://x/ y"}) {
    EXPECT_FALSE(OriginPattern::compile(text).has_value()) << text;
  }
}

struct Case {
  const char* pattern;
  const char* url;
  bool matches;
};

// Adds nothing to the gtest base; a distinct type is needed only to tie the table to TEST_P.
class OriginMatch : public testing::TestWithParam<Case> {};

TEST_P(OriginMatch, Matches) {
  const Case& c = GetParam();
  auto p = OriginPattern::compile(c.pattern);
  // Rows that expect false must compile as well, so false means a mismatch and never a refused
  // pattern.
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->matches_url(c.url), c.matches) << c.pattern << " vs " << c.url;
}

// The star may span several labels, as in a.b.c.orvel.example, but the dot after it is literal:
// orvel.example and evilorvel.example both lack it. Names come from the row index, case0 to
// case21, so a row put in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Addresses, OriginMatch,
    testing::Values(Case{"https://app.orvel.example", "https://app.orvel.example", true},
                    Case{"https://app.orvel.example", "https://app.orvel.example/any/path?q#f", true},
                    Case{"https://app.orvel.example", "https://APP.orvel.example/", true},
                    Case{"https://app.orvel.example", "https://app.orvel.example:443/", true},
                    Case{"https://app.orvel.example", "https://app.orvel.example:8443/", false},
                    Case{"https://app.orvel.example", "http://app.orvel.example/", false},
                    Case{"https://app.orvel.example", "wss://app.orvel.example/", false},
                    Case{"https://app.orvel.example", "https://x.app.orvel.example/", false},
                    Case{"https://app.orvel.example", "https://app.orvel.example.evil.example/", false},
                    Case{"https://app.orvel.example", "https://u:p@app.orvel.example/", true},
                    Case{"https://APP.Orvel.Example", "https://app.orvel.example/", true},
                    Case{"https://*.orvel.example", "https://app.orvel.example/", true},
                    Case{"https://*.orvel.example", "https://web.orvel.example/", true},
                    Case{"https://*.orvel.example", "https://a.b.c.orvel.example/", true},
                    Case{"https://*.orvel.example", "https://orvel.example/", false},
                    Case{"https://*.orvel.example", "https://evilorvel.example/", false},
                    Case{"https://*.orvel.example", "https://orvel.example.evil.example/", false},
                    Case{"https://*.orvel.example", "https://app.orvel.example:8443/", false},
                    Case{"https://*.orvel.example", "https://app.orvel.example./", false},
                    Case{"https://*.orvel.example", "http://app.orvel.example/", false},
                    Case{"https://*.orvel.example:*", "https://app.orvel.example:8443/", true},
                    Case{"*://app.orvel.example", "http://app.orvel.example/", true}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace orvel::config
