// The Persian locale test and the on/off switch.
#include <gtest/gtest.h>

#include "orvel/signin/enabled.h"
#include "orvel/signin/locale.h"
#include "orvel/test_support/env_guard.h"

using namespace orvel::signin;
using orvel::test_support::EnvGuard;

TEST(PersianLocale, Table) {
  struct Case {
    const char* text;
    bool persian;
  };
  const Case cases[] = {
      {"fa", true},
      {"FA", true},
      {"Fa_IR.UTF-8", true},
      {"fa-IR", true},
      {"fa@latin", true},
      {"fas", true},
      {"per", true},
      {"PES", true},
      {"prs_AF", true},
      {"  fa\t", true},
      {"\xC2\xA0"
       "fa\xE3\x80\x80",
       true},
      {"", false},
      {"   ", false},
      {"en_US.UTF-8", false},
      {"far", false},
      {"farsi", false},
      {"persian", false},
      {"pe", false},
      {"_fa", false},
      {"fa:en", false},
      {"f\xC3\xA1", false},
      {"\xFF"
       "fa",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(system_locale_is_persian(c.text), c.persian) << c.text;
}

TEST(SharedSigninSwitch, ReadsTheEnvironmentAtEveryCall) {
  struct Case {
    std::optional<std::string> value;
    bool enabled;
  };
  const Case cases[] = {
      {std::nullopt, true},
      {"", true},
      {"1", true},
      {"00", true},
      {"no", true},
      {"false", true},
      {"0", false},
      {" 0", false},
      {"0\n", false},
      {"\xE2\x80\x83"
       "0",
       false},
      {"0x", true},
      {"\xFF"
       "0",
       true},
  };
  for (const auto& c : cases) {
    EnvGuard env;
    env.set("ORVEL_SHARED_SIGNIN", c.value);
    EXPECT_EQ(shared_signin_enabled(), c.enabled) << (c.value ? *c.value : "(unset)");
  }
}
