// The system layer on real folders, files and pipes: errors keep their errno and the
// text pages see, interrupted calls are retried, and the copy falls back to reads and
// writes where the kernel will not copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "orvel/base/sys.h"
#include "orvel/base/sys_dir.h"
#include "orvel/base/sys_files.h"
#include "orvel/test_support/scratch_dir.h"

namespace orvel::base::sys {
namespace {

class SysTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return m_scratch / name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool is_folder(const std::string& name) const {
    struct stat info {};
    return ::stat(path(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  orvel::test_support::ScratchDir m_scratch{"base-test"};
};

// What a caller inside an ov::Result function makes of a system error.
ov::Status open_for_page(const std::string& file) {
  OV_TRY(fd, open_at(AT_FDCWD, file.c_str(), O_RDONLY));
  return {};
}

TEST_F(SysTest, ErrorsKeepTheirErrnoAndTheTextPagesSee) {
  ASSERT_TRUE(make_folder_at(AT_FDCWD, path("made").c_str(), 0700));
  const auto again = make_folder_at(AT_FDCWD, path("made").c_str(), 0700);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, EEXIST);
  EXPECT_EQ(again.error().text(), "File exists (os error 17)");

  const auto missing = open_at(AT_FDCWD, path("missing").c_str(), O_RDONLY);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_EQ(open_for_page(path("missing")).error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(missing.error().would_block());
  EXPECT_TRUE((Error{EAGAIN}.would_block()));
}

TEST_F(SysTest, DescriptorsAreCloseOnExec) {
  write("file", "x");
  auto fd = open_at(AT_FDCWD, path("file").c_str(), O_RDONLY);
  ASSERT_TRUE(fd);
  EXPECT_TRUE(::fcntl(fd->get(), F_GETFD) & FD_CLOEXEC);
}

TEST_F(SysTest, MakesEveryMissingFolderOfAPath) {
  write("file", "");
  struct Case {
    std::string path;
    InTheWay in_the_way;
    int error;  // 0: made
  };
  const Case cases[] = {
      {"a/b/c/d", InTheWay::Fail, 0},        {"a/b/c/d", InTheWay::Fail, 0},  // all there already
      {"a/b/", InTheWay::Fail, 0},           {"file", InTheWay::Fail, ENOTDIR},       {"file", InTheWay::Accept, 0},
      {"file/sub", InTheWay::Fail, ENOTDIR}, {"file/sub", InTheWay::Accept, ENOTDIR},  // the kernel's own answer below
                                                                                       // a file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto made = make_folders(path(c.path), 0700, c.in_the_way);
    EXPECT_EQ(made ? 0 : made.error().code, c.error);
  }
  EXPECT_TRUE(is_folder("a/b/c/d"));
  EXPECT_TRUE(make_folders("", 0700));
}

TEST_F(SysTest, WritesEverythingThroughAPipe) {
  auto pipe = pipe_cloexec();
  ASSERT_TRUE(pipe);
  // Far more than a pipe holds: the writes go out in parts as the reader takes them.
  std::string bytes(4 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::string got;
  std::thread reader([&] {
    char buffer[65536];
    for (;;) {
      auto n = read_some(pipe->read.get(), buffer);
      if (!n || *n == 0) return;
      got.append(buffer, *n);
    }
  });
  EXPECT_TRUE(write_all(pipe->write.get(), bytes));
  pipe->write.reset();
  reader.join();
  EXPECT_EQ(got, bytes);
}

TEST_F(SysTest, ASignalDoesNotCutAReadShort) {
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = [](int) {};
  action.sa_flags = 0;  // no SA_RESTART: the read itself ends with EINTR
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);
  auto pipe = pipe_cloexec();
  ASSERT_TRUE(pipe);
  const pthread_t reading = ::pthread_self();
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::pthread_kill(reading, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(write_all(pipe->write.get(), "late"));
  });
  char buffer[16];
  auto n = read_some(pipe->read.get(), buffer);
  writer.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  ASSERT_TRUE(n) << n.error().text();
  EXPECT_EQ(std::string(buffer, *n), "late");
}

TEST_F(SysTest, ListsAFolderThroughItsOwner) {
  ASSERT_TRUE(make_folders(path("list/sub"), 0700));
  write("list/file", "");
  auto dir = open_dir_at(AT_FDCWD, path("list").c_str());
  ASSERT_TRUE(dir);
  EXPECT_GE(dir->fd(), 0);
  std::set<std::string> names;
  while (const dirent* entry = dir->next()) names.insert(entry->d_name);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "file", "sub"}));
  EXPECT_EQ(open_dir_at(AT_FDCWD, path("list/file").c_str()).error().code, ENOTDIR);
  EXPECT_EQ(Dir().next(), nullptr);

  auto fd = open_at(AT_FDCWD, path("list").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(fd);
  char buffer[4096];
  auto first = read_dir_entries(fd->get(), buffer);
  ASSERT_TRUE(first);
  EXPECT_GT(*first, 0u);
  EXPECT_EQ(read_dir_entries(fd->get(), buffer), Result<size_t>(0));
}

TEST_F(SysTest, CopiesThroughABufferWhereTheKernelRefuses) {
  std::string bytes(3 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  write("from", bytes);
  auto in = open_at(AT_FDCWD, path("from").c_str(), O_RDONLY);
  ASSERT_TRUE(in);
  struct Case {
    const char* name;
    int flags;  // an appending descriptor is one the kernel's copy refuses (EBADF)
    bool kernel_after;
  };
  for (const Case& c : {Case{"plain", 0, true}, Case{"appended", O_APPEND, false}}) {
    SCOPED_TRACE(c.name);
    auto out = open_at(AT_FDCWD, path(c.name).c_str(), O_WRONLY | O_CREAT | O_EXCL | c.flags, 0600);
    ASSERT_TRUE(out);
    bool in_kernel = true;
    auto copied = copy_range(in->get(), out->get(), 0, std::nullopt, in_kernel);
    ASSERT_TRUE(copied) << copied.error().text();
    EXPECT_EQ(*copied, bytes.size());
    EXPECT_EQ(in_kernel, c.kernel_after);
    EXPECT_EQ(read(c.name), bytes);
  }
  // A part of it, from an offset, to the same offset of the copy.
  auto part = open_at(AT_FDCWD, path("part").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_TRUE(part);
  bool in_kernel = false;
  EXPECT_EQ(copy_range(in->get(), part->get(), 100, 1000, in_kernel), Result<uint64_t>(1000));
  EXPECT_EQ(read("part"), std::string(100, '\0') + bytes.substr(100, 1000));
  // Past its end the source gives what it has.
  EXPECT_EQ(copy_range(in->get(), part->get(), static_cast<off_t>(bytes.size()) - 10, 50, in_kernel),
            Result<uint64_t>(10));
}

}  // namespace
}  // namespace orvel::base::sys
