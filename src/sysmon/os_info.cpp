/*
 * Builds the JSON object that describes the running system. Name and version come from the release
 * files, uptime and boot time from /proc, all under the given root, while kernel, architecture and
 * host name come from system calls and so ignore that root. Each source fails on its own: a
 * missing text becomes null and a missing time 0, so the object has the same keys every time.
 */
#include "sysmon/os_info.h"

#include <limits.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "orvel/base/utf8.h"
#include "sysmon/cpu_model.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {
namespace {

nlohmann::json text_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

// The name or version: /etc/os-release first, /etc/lsb-release when it cannot be read or
// lacks the line.
std::optional<std::string> release_field(const SystemRoot& root, std::string_view os_key, std::string_view lsb_key) {
  // Each key is looked up separately, so the name may come from one file and the version from the
  // other.
  if (auto text = read_small(root.path("/etc/os-release")))
    if (auto value = release_value(*text, os_key)) return value;
  if (auto text = read_small(root.path("/etc/lsb-release")))
    if (auto value = release_value(*text, lsb_key)) return value;
  return std::nullopt;
}

// Each byte of the field as the character of that code point.
std::string latin1_to_utf8(const char* field, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    auto c = static_cast<unsigned char>(field[i]);
    // Zero bytes are skipped and do not end the loop, so the caller must clear the field's unused
    // tail beforehand.
    if (c == 0) continue;
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else {
      // Code points 0x80 to 0xFF take two bytes in UTF-8: 0xE9 becomes 0xC3 0xA9.
      text.push_back(static_cast<char>(0xC0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return text;
}

}  // namespace

std::optional<std::string> release_value(std::string_view text, std::string_view key) {
  auto value = value_after_prefix(text, key);
  if (!value) return std::nullopt;
  std::string out;
  for (char c : *value)
    if (c != '"') out.push_back(c);
  return base::lossy_utf8(out);
}

// Cuts at the first dot, so "350.47 1200.10" gives 350.
uint64_t parse_uptime_seconds(std::string_view text) { return parse_u64(text.substr(0, text.find('.'))).value_or(0); }

nlohmann::json os_json(const SystemRoot& root) {
  auto name = release_field(root, "NAME=", "DISTRIB_ID=");
  auto version = release_field(root, "VERSION_ID=", "DISTRIB_RELEASE=");

  nlohmann::json kernel = nullptr, arch = nullptr, host = nullptr;
  struct utsname uts;
  std::memset(&uts, 0, sizeof uts);
  if (::uname(&uts) == 0) {
    kernel = latin1_to_utf8(uts.release, sizeof uts.release);
    // The search is bounded by the field; without a terminator the architecture stays null.
    const void* nul = std::memchr(uts.machine, 0, sizeof uts.machine);
    if (nul) {
      std::string machine(uts.machine, static_cast<const char*>(nul) - uts.machine);
      if (base::is_valid_utf8(machine)) arch = machine;
    }
  }
  // sysconf gives -1 when it has no limit to report, hence the constant as fallback. The extra
  // byte leaves room for the terminator.
  long max_host = ::sysconf(_SC_HOST_NAME_MAX);
  std::vector<char> buffer(static_cast<size_t>(max_host > 0 ? max_host : HOST_NAME_MAX) + 1, '\0');
  if (::gethostname(buffer.data(), buffer.size()) == 0) {
    // POSIX leaves open whether a truncated name is terminated, so the length is bounded too.
    std::string name_text(buffer.data(), strnlen(buffer.data(), buffer.size()));
    if (base::is_valid_utf8(name_text)) host = name_text;
  }

  uint64_t uptime = 0;
  if (auto text = read_small(root.path("/proc/uptime"), 256)) uptime = parse_uptime_seconds(*text);
  uint64_t boot = 0;
  if (auto text = read_small(root.path("/proc/stat"), 1 << 20)) boot = parse_proc_stat(*text).boot_time.value_or(0);

  // The long text puts the version before the name: "12" and "Example" give "Linux 12 Example". A
  // missing part leaves its blank behind.
  return {
      {"name", text_or_null(name)},
      {"version", text_or_null(version)},
      {"long", "Linux " + version.value_or("") + " " + name.value_or("")},
      {"kernel", kernel},
      {"host", host},
      {"arch", arch},
      {"uptime", uptime},
      {"boot", boot},
  };
}

}  // namespace orvel::sysmon
