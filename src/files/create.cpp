/*
 * Makes, renames and opens single entries for the page, with the path that results sent back as
 * JSON text. Creation goes through create_unique, which is handed the system call to try and takes
 * EEXIST as the signal to go on to the next numbered name. The functions that take a path from the
 * page refuse a NUL in it first, since c_str() would end the path there.
 */
#include "files/create.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/fs_calls.h"
#include "files/path_rules.h"
#include "orvel/base/nul.h"
#include "orvel/base/process.h"
#include "orvel/base/utf8.h"

namespace orvel::files {
namespace {

using nlohmann::json;
namespace sys = base::sys;

json path_reply(const std::string& path) { return json{{"path", base::lossy_utf8(path)}}; }

// Uses lstat, so a dangling link still counts as taken. Any failure of the call, not just a
// missing entry, reads as free.
bool occupied(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

// The path must have a file name, since the result of file_name is used unchecked; create_unique
// tests for one first. For "/a/report.txt" and 2, the stem "report" gains " (2)", then "." and
// "txt" go back on: "/a/report (2).txt".
std::string numbered_name(const std::string& path, int number) {
  const std::string_view name = *file_name(path);
  std::string numbered(stem(name));
  numbered += " (" + std::to_string(number) + ")";
  if (const auto ext = extension(name)) {
    numbered += '.';
    numbered += *ext;
  }
  return with_file_name(path, numbered);
}

sys::Result<std::string> create_unique(const std::string& path,
                                       const std::function<sys::Status(const std::string&)>& create) {
  if (!file_name(path)) {
    if (auto made = create(path); !made) return std::unexpected(made.error());
    return path;
  }
  // Number 1 stands for the path as given, so the first numbered name tried carries (2).
  for (int number = 1; number <= kLastNumber; ++number) {
    std::string candidate = number == 1 ? path : numbered_name(path, number);
    auto made = create(candidate);
    if (made) return candidate;
    if (made.error().code != EEXIST) return std::unexpected(made.error());
  }
  return std::unexpected(sys::Error{EEXIST});
}

ov::Status create_folders(const std::string& path) {
  OV_TRY_STATUS(sys::make_folders(path, 0777));
  return {};
}

ov::Result<json> new_file(const std::string& path) {
  OV_TRY_STATUS(base::refuse_nul(path));
  OV_TRY(created, create_unique(path, [](const std::string& candidate) -> sys::Status {
           // Made and closed again: the new file stays empty.
           auto made =
               sys::open_at(AT_FDCWD, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
           if (!made) return std::unexpected(made.error());
           return {};
         }));
  return path_reply(created);
}

ov::Result<json> make_folder(const std::string& path) {
  OV_TRY_STATUS(base::refuse_nul(path));
  // Only the folders above may exist already. The last one is left to the plain mkdir below, so a
  // taken name is numbered rather than accepted.
  if (file_name(path))
    if (const auto parent = parent_path(path)) OV_TRY_STATUS(create_folders(std::string(*parent)));
  OV_TRY(created, create_unique(path, [](const std::string& candidate) {
           return sys::make_folder_at(AT_FDCWD, candidate.c_str(), 0777);
         }));
  return path_reply(created);
}

ov::Result<json> rename_entry(const std::string& path, const std::string& name) {
  OV_TRY_STATUS(base::refuse_nul(path));
  OV_TRY_STATUS(base::refuse_nul(name));
  // A slash would turn the rename into a move to another folder.
  if (name.empty() || name.find('/') != std::string::npos) return ov::fail("invalid name");
  const std::string target = with_file_name(path, name);
  const std::string taken = "a file with this name already exists";
  // Also true when the new name equals the current one, so such a rename ends with this error.
  if (occupied(target)) return ov::fail(taken);
  // The kernel refuses to replace a name that appeared since the check above.
  auto renamed = rename_no_replace(path, target);
  if (renamed) return path_reply(target);
  if (renamed.error().code == EEXIST) return ov::fail(taken);
  return ov::fail(renamed.error());
}

ov::Result<json> open_with_desktop(const std::string& path) {
  OV_TRY_STATUS(base::refuse_nul(path));
  // A leading "-" would be read as an option.
  const std::string argument = path.starts_with('-') ? "./" + path : path;
  OV_TRY_STATUS(base::spawn_detached(base::Command{.program = "xdg-open", .args = {argument}}, base::Streams::Inherit));
  return nullptr;
}

}  // namespace orvel::files
