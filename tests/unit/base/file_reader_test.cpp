// The bounded reader on real files, a FIFO, a device, a directory and links.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "orvel/base/file_reader.h"
#include "orvel/base/nul.h"
#include "orvel/test_support/scratch_dir.h"

namespace orvel::base {
namespace {

namespace fs = std::filesystem;

class FileReaderTest : public testing::Test {
 protected:
  test_support::ScratchDir m_scratch{"base-test"};
  const std::string m_dir = m_scratch.path();

  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = m_dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(FileReaderTest, ReadsUpToTheCapAndSaysWhetherThereWasMore) {
  struct Case {
    size_t size;
    size_t cap;
    size_t kept;
    bool larger;
  };
  const Case cases[] = {
      {0, 10, 0, false},
      {5, 10, 5, false},
      {10, 10, 10, false},
      {11, 10, 10, true},
      {300 * 1024, 262144, 262144, true},
      {100000, 0, 0, true},
  };
  for (const auto& c : cases) {
    std::string bytes(c.size, '\0');
    for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    std::string path = write("f", bytes);
    auto read = read_file_bounded(path, c.cap);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->bytes, bytes.substr(0, c.kept)) << c.size << "/" << c.cap;
    EXPECT_EQ(read->larger, c.larger) << c.size << "/" << c.cap;
  }
}

TEST_F(FileReaderTest, ReadsFilesThatReportNoSize) {
  auto read = read_file_bounded("/proc/self/status", 1 << 20);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_NE(read->bytes.find("Pid:"), std::string::npos);
  EXPECT_FALSE(read->larger);
}

TEST_F(FileReaderTest, RefusesWhatIsNotARegularFile) {
  // A FIFO with no writer: opening it for reading would block without O_NONBLOCK.
  std::string fifo = m_dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), m_dir}) {
    auto read = read_file_bounded(path, 100);
    ASSERT_FALSE(read.has_value()) << path;
    EXPECT_EQ(read.error(), kNotRegularFileError) << path;
  }
}

TEST_F(FileReaderTest, NeverOpensWhatIsNotARegularFile) {
  // Opening some devices acts (a watchdog starts, a tape rewinds): the FIFO here sees
  // no open at all, while the regular file beside it is opened once.
  std::string fifo = m_dir + "/watched-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string file = m_dir + "/watched-file";
  std::ofstream(file) << "x";
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  const int file_watch = ::inotify_add_watch(watch, file.c_str(), IN_OPEN);
  ASSERT_GE(file_watch, 0);
  EXPECT_FALSE(read_file_bounded(fifo, 100).has_value());
  EXPECT_TRUE(read_file_bounded(file, 100).has_value());
  alignas(inotify_event) char events[4096];
  const ssize_t n = ::read(watch, events, sizeof events);
  ASSERT_GT(n, 0);
  std::vector<int> opened;
  for (ssize_t at = 0; at < n;) {
    auto* event = reinterpret_cast<inotify_event*>(events + at);
    opened.push_back(event->wd);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  EXPECT_EQ(opened, std::vector<int>{file_watch});
  ::close(watch);
}

TEST_F(FileReaderTest, ErrorsAreTheSystemsOwnTexts) {
  std::string target = write("target", "data");
  std::string link = m_dir + "/link";
  fs::create_symlink(target, link);

  auto followed = read_file_bounded(link, 100, FinalLink::Follow);
  ASSERT_TRUE(followed.has_value()) << followed.error();
  EXPECT_EQ(followed->bytes, "data");

  struct Case {
    std::string path;
    FinalLink link;
    std::string error;
  };
  const Case cases[] = {
      {link, FinalLink::Refuse, "Too many levels of symbolic links (os error 40)"},
      {m_dir + "/missing", FinalLink::Follow, "No such file or directory (os error 2)"},
      {target + "/below", FinalLink::Follow, "Not a directory (os error 20)"},
      {std::string("target\0x", 8), FinalLink::Follow, std::string(kNulInPathError)},
  };
  for (const auto& c : cases) {
    auto read = read_file_bounded(c.path, 100, c.link);
    ASSERT_FALSE(read.has_value()) << c.path;
    EXPECT_EQ(read.error(), c.error) << c.path;
  }
}

TEST_F(FileReaderTest, RelativeToAnOpenDirectory) {
  write("inner", "inside");
  int dir = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  auto read = read_file_bounded_at(dir, "inner", 3, FinalLink::Refuse);
  ::close(dir);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->bytes, "ins");
  EXPECT_TRUE(read->larger);
}

}  // namespace
}  // namespace orvel::base
