/*
 * Fills and inspects the folder trees of the tests and starts programs for them. The helpers that
 * create an entry throw when they cannot, so a broken setup stops the test before its checks can
 * mislead. The ones that look things up answer with a plain value instead, such as "<missing>" or
 * false, which a failed check can print. `run_self` finds the running executable and hands it to
 * `run`, which folds every outcome into one number.
 */
#include "temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "orvel/base/process.h"

namespace files_test {

// The base class has created the folder by the time the body runs; chmod then sets the mode
// without the creation mask taking bits away.
TempTree::TempTree(const std::string& parent) : ScratchDir("orvel-files", parent) { ::chmod(path().c_str(), 0755); }

// The mode given to open is cut by the creation mask and ignored for a file that exists, so fchmod
// sets it again: under mask 022, 0777 would otherwise become 0755.
void write_file(const std::string& path, const std::string& bytes, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("create " + path);
  // A short write counts as a failure too, and the descriptor is closed before the throw.
  if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ::close(fd);
    throw std::runtime_error("write " + path);
  }
  ::fchmod(fd, mode);
  ::close(fd);
}

std::string read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  std::string out;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

// Makes one level only: the parent must exist, and a folder already there throws. The chmod
// restores the bits that mkdir drops, such as the set-group-id bit of 02750.
void make_dir(const std::string& path, unsigned mode) {
  if (::mkdir(path.c_str(), mode) != 0) throw std::runtime_error("mkdir " + path);
  ::chmod(path.c_str(), mode);
}

// The target is stored as text and need not exist yet; a relative one is resolved from the folder
// that holds the link.
void make_link(const std::string& target, const std::string& path) {
  if (::symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink " + path);
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// `argv` needs at least the program, or `at(0)` throws. Output is limited to 1 MiB and the run to
// 120 seconds.
int run(const std::vector<std::string>& argv, std::string* output, const std::vector<std::string>* env) {
  orvel::base::Command command{.program = argv.at(0), .args = {argv.begin() + 1, argv.end()}};
  if (env) command.env = *env;
  auto done = orvel::base::run_and_capture(command, 1 << 20, std::chrono::seconds(120));
  if (!done) {
    if (output) *output = done.error();
    return -1;
  }
  if (output) *output = done->output;
  // Anything but a normal exit is shifted by 128, so a value of 9 gives 137 and is not mistaken
  // for exit code 9.
  return done->status.kind == orvel::base::ExitStatus::Kind::Exited ? done->status.value : 128 + done->status.value;
}

int run_self(const std::vector<std::string>& launcher, const std::string& filter, const std::vector<std::string>& env,
             std::string* output) {
  char self[4096] = {};
  // readlink writes no terminator: the zeroed buffer and the byte held back supply it.
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
    if (output) *output = "cannot read /proc/self/exe";
    return -1;
  }
  // The launcher comes first and takes this program as its argument; when it is empty, this
  // program is started directly.
  std::vector<std::string> argv = launcher;
  argv.push_back(self);
  argv.push_back("--gtest_filter=" + filter);
  return run(argv, output, &env);
}

std::vector<std::string> names_of(const nlohmann::json& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.at("name").get<std::string>());
  return out;
}

nlohmann::json entry_named(const nlohmann::json& entries, const std::string& name) {
  for (const auto& entry : entries)
    if (entry.at("name") == name) return entry;
  return nullptr;
}

}  // namespace files_test
