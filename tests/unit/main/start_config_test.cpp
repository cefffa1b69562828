// The start-up rules: the start address, the title and boot language from the locale,
// and how texts are written into page scripts.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "main/start_config.h"
#include "orvel/build_settings.h"
#include "orvel/test_support/env_guard.h"

namespace {

// Sets exactly the locale variables given and unsets the rest for one case.
class LocaleEnv {
 public:
  explicit LocaleEnv(const std::map<std::string, std::string>& vars) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      auto given = vars.find(name);
      m_env.set(name, given == vars.end() ? std::nullopt : std::optional<std::string>(given->second));
    }
  }

 private:
  orvel::test_support::EnvGuard m_env;
};

const std::string kPersian = "\u067E\u0627\u06CC\u0627\u0646\u0647";

TEST(StartAddress, FirstArgumentOnlyWhenHttpsOnTheSameHost) {
  const std::string host = orvel::settings::kAppHost;
  std::string upper = host;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The same host with its first dot escaped: parsers differ on whether that is the host.
  std::string escaped = host;
  escaped.replace(escaped.find('.'), 1, "%2E");
  struct Case {
    std::vector<std::string> args;
    bool accepted;
  } cases[] = {
      {{}, false},
      {{"https://" + host + "/app/other?x=1"}, true},
      {{"https://" + upper + "/app/terminal"}, true},
      {{"https://" + host + ":8443/app/"}, true},
      {{"HTTPS://" + host + "/"}, true},
      {{"http://" + host + "/app/terminal"}, false},
      {{"https://evil.example/app/terminal"}, false},
      {{"https://sub." + host + "/"}, false},
      {{"/app/terminal"}, false},
      {{"not a url"}, false},
      {{"https://" + host + "\\@evil.example/"}, false},
      {{"https://" + escaped + "/app/terminal"}, false},
      {{"https://x@" + host + "@evil.example/"}, false},
      {{"--orvel-signout=1"}, false},
      {{"word", "https://" + host + "/second"}, false},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv{const_cast<char*>("orvel-terminal")};
    for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::string_view chosen = orvel::choose_start_url(static_cast<int>(argv.size() - 1), argv.data());
    if (c.accepted) {
      EXPECT_EQ(chosen, c.args[0]) << "kept exactly as typed";
    } else {
      EXPECT_EQ(chosen, BUILTIN_START_URL) << (c.args.empty() ? "(none)" : c.args[0]);
    }
  }
}

TEST(Title, ByLocale) {
  struct Case {
    std::map<std::string, std::string> env;
    bool persian;
  } cases[] = {
      {{}, false},
      {{{"LANGUAGE", "fa"}}, false},
      {{{"LANG", "fa_IR.UTF-8"}}, true},
      {{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "fa"}}, false},
      {{{"LC_ALL", "  "}, {"LC_MESSAGES", "fa_IR"}}, true},
      {{{"LC_ALL", "en_US.UTF-8"}, {"LANG", "fa_IR.UTF-8"}}, false},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fa:en"}}, true},
      {{{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", "en:fa"}}, false},
      {{{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", " : "}}, true},
      {{{"LANG", "FA_IR"}}, true},
      {{{"LANG", "POSIX"}}, false},
      {{{"LANG", "posix"}}, false},
      {{{"LANG", " fa "}}, true},
      {{{"LANG", "\u00a0fa\u3000"}}, true},
  };
  for (const auto& c : cases) {
    LocaleEnv env(c.env);
    std::string desc;
    for (const auto& [k, v] : c.env) desc += k + "=" + v + " ";
    EXPECT_EQ(orvel::locale_app_title(), c.persian ? kPersian : "Terminal") << desc;
  }
}

TEST(BootLanguage, FirstTwoByteCode) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string lang;
  } cases[] = {
      {{{"LANG", "de_DE.UTF-8"}}, "de"},
      {{{"LC_ALL", "C"}, {"LANG", "fa_IR.UTF-8"}}, "fa"},
      {{{"LC_ALL", "POSIX"}, {"LC_MESSAGES", "fil_PH"}}, ""},
      {{{"LANG", "EN-us"}}, "en"},
      {{{"LANG", "en@euro"}}, "en"},
      {{{"LANG", ""}}, ""},
      {{{"LANG", " en_US"}}, ""},
      {{{"LANG", "\"x"}}, "\"x"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    LocaleEnv env(c.env);
    EXPECT_EQ(orvel::boot_language(), c.lang);
  }
}

TEST(QuotedLiteral, Escapes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"fa", "\"fa\""},
      {"", "\"\""},
      {"\"x", "\"\\\"x\""},
      {"a\\b", "\"a\\\\b\""},
      {std::string("n\0l", 3), "\"n\\0l\""},
      {"\t\r\n", "\"\\t\\r\\n\""},
      {"it's", "\"it's\""},
      {"\u067E\u0627", "\"\u067E\u0627\""},  // printable letters as they are
      {"e\u0301", "\"e\\u{301}\""},          // a combining mark
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},     // control characters
      {"a\u00a0b", "\"a\\u{a0}b\""},         // a non-graphic space
      {"\u200c", "\"\\u{200c}\""},
      // Not UTF-8: one replacement character per maximal invalid subpart.
      {"a\xFF"
       "b\xE2\x82",
       "\"a\uFFFDb\uFFFD\""},
      {"\xC0\xAF", "\"\uFFFD\uFFFD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(orvel::quoted_literal(c.in), c.out);
}

}  // namespace
