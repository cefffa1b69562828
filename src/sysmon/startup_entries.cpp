#include "sysmon/startup_entries.h"

#include "orvel/base/file_reader.h"
#include "orvel/base/utf8.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {
namespace {

// Desktop files are small; anything larger is not read at all.
constexpr size_t kDesktopFileCap = 1024 * 1024;

// The name without ".desktop", when that is its extension.
std::optional<std::string_view> desktop_stem(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  if (name.substr(dot + 1) != "desktop") return std::nullopt;
  return name.substr(0, dot);
}

// The file as text; empty when it is no regular file, too large, unreadable or not UTF-8.
// The bounded reader never blocks on a FIFO nor reads a device.
std::string read_desktop_file(const std::string& path) {
  auto read = base::read_file_bounded(path, kDesktopFileCap);
  if (!read || read->larger || !base::is_valid_utf8(read->bytes)) return {};
  return std::move(read->bytes);
}

void add_folder(nlohmann::json& entries, const std::string& folder, const std::string& path) {
  auto listing = list_dir(path);
  if (!listing) return;
  for (const auto& item : *listing) {
    auto stem = desktop_stem(item.name);
    if (!stem) continue;
    const std::string text = read_desktop_file(path + "/" + item.name);
    auto name = desktop_entry_value(text, "Name");
    auto exec = desktop_entry_value(text, "Exec");
    auto hidden = desktop_entry_value(text, "Hidden");
    entries.push_back({
        {"Name", name ? std::string(*name) : base::lossy_utf8(*stem)},
        {"Command", exec ? nlohmann::json(std::string(*exec)) : nlohmann::json(nullptr)},
        {"Location", folder},
        {"Enabled", !(hidden && *hidden == "true")},
    });
  }
}

}  // namespace

std::optional<std::string_view> desktop_entry_value(std::string_view text, std::string_view key) {
  std::string prefix = std::string(key) + "=";
  return value_after_prefix(text, prefix);
}

nlohmann::json list_startup_entries(const std::string& home, const SystemRoot& root) {
  nlohmann::json entries = nlohmann::json::array();
  const std::string user_folder = home + "/.config/autostart";
  add_folder(entries, user_folder, user_folder);
  add_folder(entries, "/etc/xdg/autostart", root.path("/etc/xdg/autostart"));
  return entries;
}

}  // namespace orvel::sysmon
