// What the entry point hands to the setup step.
#pragma once

#include <string>
#include <string_view>

namespace orvel {

struct StartConfig {
  std::string title;
  // BUILTIN_START_URL or the accepted first argument, exactly as typed; lives as long as
  // the process.
  std::string_view start_url;
};

// The first argument replaces the built-in start address only when it is an https
// address on the same host.
std::string_view choose_start_url(int argc, char** argv);

// The window title from the session's locale: "پایانه" for Persian, else "Terminal".
std::string locale_app_title();

// The pages' boot language: empty or exactly two bytes, from LC_ALL, LC_MESSAGES, LANG.
std::string boot_language();

// A text written as a string literal of the pages' script language.
std::string quoted_literal(std::string_view text);

}  // namespace orvel
