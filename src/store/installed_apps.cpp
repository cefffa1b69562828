#include "store/installed_apps.h"

#include <dirent.h>
#include <sys/stat.h>

#include <glib.h>

#include "orvel/base/ascii.h"
#include "orvel/base/env.h"
#include "orvel/base/glib_owners.h"
#include "orvel/base/process.h"
#include "orvel/base/sys_dir.h"
#include "orvel/base/utf8.h"
#include "store/download_folder.h"

namespace orvel::store {
namespace {

constexpr std::string_view kAppImageEnding = ".AppImage";
// The product's name in Persian script.
constexpr std::string_view kProductPersian = "\xD8\xA7\xD9\x88\xD8\xB1\xD9\x88\xD9\x84";

bool has_parent_component(std::string_view path) {
  size_t i = 0;
  while (i <= path.size()) {
    const size_t slash = path.find('/', i);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (path.substr(i, end - i) == "..") return true;
    if (slash == std::string_view::npos) break;
    i = slash + 1;
  }
  return false;
}

bool names_the_product(std::string_view path) {
  const std::string text = base::lossy_utf8(path);
  const base::GText lower(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())));
  const std::string_view lowered(lower.get());
  return lowered.find("orvel") != std::string_view::npos || lowered.find(kProductPersian) != std::string_view::npos;
}

}  // namespace

nlohmann::json installed_app_json(const InstalledApp& app) {
  return {{"key", app.key}, {"location", app.location}, {"name", app.name}, {"version", app.version}};
}

std::string display_name(std::string_view file_name) {
  while (file_name.ends_with(kAppImageEnding)) file_name.remove_suffix(kAppImageEnding.size());
  return std::string(file_name);
}

std::string version_in(std::string_view file_name) {
  size_t i = 0;
  while (i < file_name.size()) {
    size_t end = i;
    while (end < file_name.size() && ((file_name[end] >= '0' && file_name[end] <= '9') || file_name[end] == '.')) ++end;
    std::string_view piece = file_name.substr(i, end - i);
    if (!piece.empty() && piece.front() >= '0' && piece.front() <= '9' && piece.find('.') != std::string_view::npos) {
      const size_t first = piece.find_first_not_of('.');
      return std::string(piece.substr(first, piece.find_last_not_of('.') - first + 1));
    }
    i = end + 1;
  }
  return {};
}

std::vector<InstalledApp> list_installed() {
  std::vector<InstalledApp> apps;
  auto home = base::env_text("HOME");
  if (!home) return apps;
  const std::string folder = *home + "/Applications";
  auto dir = base::sys::open_dir_at(AT_FDCWD, folder.c_str());
  if (!dir) return apps;
  while (const dirent* entry = dir->next()) {
    const std::string_view raw(entry->d_name);
    if (!base::ascii_lowered(raw).ends_with(".appimage")) continue;
    const std::string key = base::lossy_utf8(raw);
    apps.push_back({key, base::lossy_utf8(folder + "/" + std::string(raw)), display_name(key), version_in(key)});
  }
  return apps;
}

ov::Status launch_program(std::string_view path) {
  while (!path.empty() && path.front() == '"') path.remove_prefix(1);
  while (!path.empty() && path.back() == '"') path.remove_suffix(1);
  const bool refused = path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos ||
                       has_parent_component(path) || inside_download_folders(path) || !names_the_product(path);
  if (refused) return ov::fail(std::string(kNotOrvelProgram));
  const std::string program(path);
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) return ov::fail(std::string(kNotInstalled));
  OV_TRY_STATUS(base::spawn_detached(base::Command{program, {}, std::nullopt, std::nullopt}, base::Streams::Inherit));
  return {};
}

}  // namespace orvel::store
