#include "orvel/test_support/zombies.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace orvel::test_support {
namespace {

struct StatLine {
  char state = 0;
  pid_t parent = 0;
};

// "pid (name) state ppid ...": the name may hold blanks and parentheses, so the fields
// are read after the last ")".
bool read_stat(pid_t pid, StatLine& out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in.is_open()) return false;
  // A process reaped between the open and the read fails the read (ESRCH); getline then
  // reports it as a failed stream, where a stream iterator would throw.
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  return static_cast<bool>(rest >> out.state >> out.parent);
}

}  // namespace

bool is_zombie(pid_t pid) {
  StatLine stat;
  return read_stat(pid, stat) && stat.state == 'Z';
}

int zombie_children(pid_t parent) {
  int count = 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    StatLine stat;
    if (read_stat(static_cast<pid_t>(pid), stat) && stat.parent == parent && stat.state == 'Z') ++count;
  }
  ::closedir(proc);
  return count;
}

}  // namespace orvel::test_support
