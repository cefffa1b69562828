#include "main/start_config.h"

#include <glib.h>

#include "orvel/base/address.h"
#include "orvel/base/env.h"
#include "orvel/base/glib_owners.h"
#include "orvel/base/text.h"
#include "orvel/base/utf8.h"
#include "orvel/build_settings.h"
#include "orvel/signin/locale.h"

namespace orvel {

std::string_view choose_start_url(int argc, char** argv) {
  std::string_view builtin(BUILTIN_START_URL);
  if (argc < 2 || !argv[1]) return builtin;
  std::string_view arg(argv[1]);
  auto candidate = base::parse_address(arg);
  auto start = base::parse_address(builtin);
  if (!candidate || !start) return builtin;
  if (candidate->scheme != "https" || candidate->host.empty() || candidate->host != start->host) return builtin;
  return arg;  // argv lives as long as the process
}

std::string locale_app_title() {
  static const std::string persian = "\u067E\u0627\u06CC\u0627\u0646\u0647";
  auto language = base::env_text("LANGUAGE");
  std::optional<std::string> locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto v = base::env_text(name);
    if (!v) continue;
    auto trimmed = base::trim_white_space(*v);
    if (!trimmed.empty()) {
      locale = std::string(trimmed);
      break;
    }
  }
  if (!locale) return "Terminal";
  if (*locale == "C" || *locale == "POSIX" || locale->rfind("C.", 0) == 0) return "Terminal";
  std::string tested = *locale;
  if (language) {
    auto trimmed = base::trim_white_space(*language);
    size_t start = 0;
    while (start <= trimmed.size()) {
      size_t colon = trimmed.find(':', start);
      auto piece = base::trim_white_space(
          trimmed.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
      if (!piece.empty()) {
        tested = std::string(piece);
        break;
      }
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
  }
  return signin::system_locale_is_persian(tested) ? persian : "Terminal";
}

std::string boot_language() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto v = base::env_text(name);
    if (!v) continue;
    std::string cut = v->substr(0, v->find_first_of("_.-@"));
    base::GText lower(g_utf8_strdown(cut.data(), static_cast<gssize>(cut.size())));
    std::string result = lower ? lower.get() : "";
    if (result.size() == 2) return result;
  }
  return "";
}

namespace {

bool is_grapheme_extend(gunichar c) {
  GUnicodeType t = g_unichar_type(c);
  if (t == G_UNICODE_NON_SPACING_MARK || t == G_UNICODE_ENCLOSING_MARK) return true;
  return c == 0x200C || c == 0xFF9E || c == 0xFF9F || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0x1F3FB && c <= 0x1F3FF);
}

}  // namespace

std::string quoted_literal(std::string_view text) {
  std::string out = "\"";
  for (size_t pos = 0; pos < text.size();) {
    base::Utf8Step step = base::utf8_step(text, pos);
    const size_t next = pos + step.length;
    if (step.kind != base::Utf8Step::Kind::Valid) {
      // Not UTF-8: each maximal invalid subpart is written as one replacement character.
      out += base::kReplacementCharacter;
      pos = next;
      continue;
    }
    const char32_t c = step.code_point;
    switch (c) {
      case 0:
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (is_grapheme_extend(c) || !(c == ' ' || g_unichar_isgraph(c))) {
          char buf[16];
          g_snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(text.substr(pos, step.length));
        }
    }
    pos = next;
  }
  out += "\"";
  return out;
}

}  // namespace orvel
