// renice as an unprivileged user: raising a priority, or touching another user's
// process, fails with the command's own text. Run under setpriv as nobody.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvel/base/process.h"
#include "sysmon/process_priority.h"

namespace orvel::sysmon {
namespace {

TEST(UnprivilegedPriority, MoreRightsNeeded) {
  if (::getuid() == 0) GTEST_SKIP() << "runs as an unprivileged user (setpriv)";
  auto child = base::ChildProcess::spawn({.program = "sleep", .args = {"30"}}, {.in = base::Stdio::null()});
  ASSERT_TRUE(child) << child.error();
  const uint32_t pid = static_cast<uint32_t>((*child)->pid());
  const uint32_t self = static_cast<uint32_t>(::getpid());
  EXPECT_EQ(set_priority(pid, "high", self), ov::fail(std::string(kPriorityFailedError)));
  EXPECT_TRUE(set_priority(pid, "low", self));  // lowering one's own process is allowed
  // Another user's process (under setpriv, the parent runs as root).
  struct stat parent {};
  ASSERT_EQ(::stat(("/proc/" + std::to_string(::getppid())).c_str(), &parent), 0);
  if (parent.st_uid != ::getuid()) {
    EXPECT_EQ(set_priority(static_cast<uint32_t>(::getppid()), "low", self),
              ov::fail(std::string(kPriorityFailedError)));
  }
  (*child)->signal(SIGKILL);
  EXPECT_TRUE((*child)->wait());
}

}  // namespace
}  // namespace orvel::sysmon
