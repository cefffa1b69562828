#include "orvel/signin/locale.h"

#include <array>
#include <string>

#include "orvel/base/ascii.h"
#include "orvel/base/text.h"

namespace orvel::signin {

bool system_locale_is_persian(std::string_view locale) {
  std::string_view text = base::trim_white_space(locale);
  if (text.empty()) return false;
  text = text.substr(0, text.find_first_of("-.@_"));
  const std::string lang = base::ascii_lowered(text);
  static constexpr std::array<std::string_view, 5> kPersian = {"fa", "fas", "per", "pes", "prs"};
  for (std::string_view code : kPersian)
    if (lang == code) return true;
  return false;
}

}  // namespace orvel::signin
