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

json path_reply(const std::string& path) { return json{{"path", base::lossy_utf8(path)}}; }

bool occupied(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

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

ov::Result<std::string> create_unique(const std::string& path, const std::function<int(const std::string&)>& create) {
  if (!file_name(path)) {
    if (const int err = create(path)) return ov::fail(ov::os_error_text(err));
    return path;
  }
  for (int number = 1; number <= kLastNumber; ++number) {
    std::string candidate = number == 1 ? path : numbered_name(path, number);
    const int err = create(candidate);
    if (err == 0) return candidate;
    if (err != EEXIST) return ov::fail(ov::os_error_text(err));
  }
  return ov::fail(ov::os_error_text(EEXIST));
}

ov::Status create_folders(const std::string& path) {
  if (path.empty()) return {};
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  const int err = errno;
  struct stat info {};
  if (err == EEXIST) {
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    // A file where a folder should be: what making the folder below it answers.
    return ov::fail(ov::os_error_text(ENOTDIR));
  }
  if (err != ENOENT) return ov::fail(ov::os_error_text(err));
  const auto parent = parent_path(path);
  if (!parent || parent->empty()) return ov::fail(ov::os_error_text(err));
  OV_TRY_STATUS(create_folders(std::string(*parent)));
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  if (errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return ov::fail(ov::last_os_error());
}

ov::Result<json> new_file(const std::string& path) {
  OV_TRY_STATUS(base::refuse_nul(path));
  OV_TRY(created, create_unique(path, [](const std::string& candidate) {
           const int fd =
               ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
           if (fd < 0) return errno;
           ::close(fd);
           return 0;
         }));
  return path_reply(created);
}

ov::Result<json> make_folder(const std::string& path) {
  OV_TRY_STATUS(base::refuse_nul(path));
  if (file_name(path))
    if (const auto parent = parent_path(path)) OV_TRY_STATUS(create_folders(std::string(*parent)));
  OV_TRY(created, create_unique(path, [](const std::string& candidate) {
           return ::mkdir(candidate.c_str(), 0777) == 0 ? 0 : errno;
         }));
  return path_reply(created);
}

ov::Result<json> rename_entry(const std::string& path, const std::string& name) {
  OV_TRY_STATUS(base::refuse_nul(path));
  OV_TRY_STATUS(base::refuse_nul(name));
  if (name.empty() || name.find('/') != std::string::npos) return ov::fail("invalid name");
  const std::string target = with_file_name(path, name);
  const std::string taken = "a file with this name already exists";
  if (occupied(target)) return ov::fail(taken);
  // The kernel refuses to replace a name that appeared since the check above.
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return path_reply(target);
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without the no-replace flag: the check above is all there is.
    if (occupied(target)) return ov::fail(taken);
    if (::rename(path.c_str(), target.c_str()) == 0) return path_reply(target);
    err = errno;
  }
  if (err == EEXIST) return ov::fail(taken);
  return ov::fail(ov::os_error_text(err));
}

ov::Result<json> open_with_desktop(const std::string& path) {
  OV_TRY_STATUS(base::refuse_nul(path));
  // A leading "-" would be read as an option.
  const std::string argument = path.starts_with('-') ? "./" + path : path;
  OV_TRY_STATUS(base::spawn_detached(base::Command{.program = "xdg-open", .args = {argument}}, base::Streams::Inherit));
  return nullptr;
}

}  // namespace orvel::files
