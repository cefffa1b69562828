#include "main/start_config.h"

#include <glib.h>

#include <cstdlib>

#include "orvel/base/address.h"
#include "orvel/build_settings.h"
#include "orvel/signin/locale.h"
#include "orvel/signin/text.h"

namespace orvel {
namespace {

// An environment variable's value; nothing when unset or not UTF-8.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  std::string s(v);
  if (!signin::is_valid_utf8(s)) return std::nullopt;
  return s;
}

}  // namespace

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
  auto language = env_text("LANGUAGE");
  std::optional<std::string> locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto v = env_text(name);
    if (!v) continue;
    auto trimmed = signin::trim_unicode_white_space(*v);
    if (!trimmed.empty()) {
      locale = std::string(trimmed);
      break;
    }
  }
  if (!locale) return "Terminal";
  if (*locale == "C" || *locale == "POSIX" || locale->rfind("C.", 0) == 0) return "Terminal";
  std::string tested = *locale;
  if (language) {
    auto trimmed = signin::trim_unicode_white_space(*language);
    size_t start = 0;
    while (start <= trimmed.size()) {
      size_t colon = trimmed.find(':', start);
      auto piece = signin::trim_unicode_white_space(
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
    auto v = env_text(name);
    if (!v) continue;
    std::string cut = v->substr(0, v->find_first_of("_.-@"));
    gchar* lower = g_utf8_strdown(cut.data(), static_cast<gssize>(cut.size()));
    std::string result = lower ? lower : "";
    g_free(lower);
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
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (*p == '\0') {  // the UTF-8 decoder does not take NUL bytes
      out += "\\0";
      ++p;
      continue;
    }
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // Not UTF-8: the byte is written as the replacement character.
      out += "\uFFFD";
      ++p;
      continue;
    }
    const char* next = g_utf8_next_char(p);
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
          g_snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.append(p, next);
        }
    }
    p = next;
  }
  out += "\"";
  return out;
}

}  // namespace orvel
