// Begin, chunk and cancel on a slot whose folder lies in a scratch TMPDIR, the folder
// checks against folders and links planted by someone else, and the progress percentage.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>

#include "store/downloads.h"
#include "store/slots.h"
#include "store_test_support.h"

namespace orvel::store {
namespace {

using testing::base64;
using testing::EnvGuard;
using testing::read_file;
using testing::Scratch;
namespace fs = std::filesystem;

class Downloads : public ::testing::Test {
 protected:
  void SetUp() override { m_env.set("TMPDIR", m_tmp.path()).set("XDG_RUNTIME_DIR", std::nullopt); }
  std::string folder() const { return m_tmp / "orvel-tarnik"; }

  Scratch m_tmp;
  EnvGuard m_env;
  StoreDownloadSlot m_slot;
};

TEST_F(Downloads, BeginChunkCancelThroughTheSlotStates) {
  EXPECT_EQ(append_chunk(m_slot, "QUJD", std::nullopt).error(), "no download in progress");
  EXPECT_EQ(append_chunk(m_slot, "QU*D", std::nullopt).error(), "bad base64");

  auto path = begin_download(m_slot, "../x/Tool-1.2.AppImage", 1000);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, folder() + "/Tool-1.2.AppImage");
  EXPECT_EQ(testing::mode_of(folder()), 0700u);
  EXPECT_EQ(read_file(*path), "");

  EXPECT_EQ(append_chunk(m_slot, "QUJD", std::nullopt)->received, 3u);
  EXPECT_EQ(append_chunk(m_slot, "", std::nullopt)->received, 3u);
  EXPECT_EQ(append_chunk(m_slot, "QU*D", std::nullopt).error(), "bad base64");
  const ChunkCount count = *append_chunk(m_slot, base64("DEFG"), *path);
  EXPECT_EQ(count.received, 7u);
  EXPECT_EQ(count.expected, 1000u);
  EXPECT_EQ(read_file(*path), "ABCDEFG");

  // A second begin of another name: the first file stays, chunks go to the second, and a
  // caller still holding the first path is told its download was replaced.
  auto second = begin_download(m_slot, "other.deb", std::nullopt);
  ASSERT_TRUE(second);
  EXPECT_EQ(append_chunk(m_slot, "QUJD", *path).error(), "download replaced");
  EXPECT_EQ(append_chunk(m_slot, "QUJD", *second)->received, 3u);
  EXPECT_EQ(read_file(*path), "ABCDEFG");
  EXPECT_EQ(read_file(*second), "ABC");

  // A begin of the same name starts the file over.
  auto again = begin_download(m_slot, "other.deb", 5);
  ASSERT_TRUE(again);
  EXPECT_EQ(read_file(*again), "");

  EXPECT_TRUE(cancel_download(m_slot, *again));
  EXPECT_FALSE(fs::exists(*again));
  EXPECT_TRUE(fs::exists(*path));
  EXPECT_EQ(append_chunk(m_slot, "QUJD", std::nullopt).error(), "no download in progress");
  EXPECT_TRUE(cancel_download(m_slot, std::nullopt));
  EXPECT_TRUE(cancel_download(m_slot, *path));  // nothing in progress: nothing to refuse

  EXPECT_EQ(begin_download(m_slot, "archive.zip", std::nullopt).error(), "unsupported installer kind");
  EXPECT_EQ(begin_download(m_slot, "...", std::nullopt).error(), "bad installer name");
}

TEST_F(Downloads, AFileSwappedUnderTheSlotIsNotWrittenTo) {
  auto path = begin_download(m_slot, "Tool.deb", std::nullopt);
  ASSERT_TRUE(path);
  fs::remove(*path);
  EXPECT_EQ(append_chunk(m_slot, "QUJD", std::nullopt).error(), "No such file or directory (os error 2)");
  testing::write_file(*path, "other");
  EXPECT_EQ(append_chunk(m_slot, "QUJD", std::nullopt).error(), "download replaced");
  EXPECT_EQ(read_file(*path), "other");
  fs::remove(*path);
  const std::string elsewhere = m_tmp / "elsewhere";
  testing::write_file(elsewhere, "keep");
  fs::create_symlink(elsewhere, *path);
  EXPECT_FALSE(append_chunk(m_slot, "QUJD", std::nullopt));
  EXPECT_EQ(read_file(elsewhere), "keep");
}

TEST_F(Downloads, AFailedWriteLeavesNoPartOfThePiece) {
  auto path = begin_download(m_slot, "Tool.deb", std::nullopt);
  ASSERT_TRUE(path);
  ASSERT_TRUE(append_chunk(m_slot, "QUJD", std::nullopt));
  // The file may grow by one byte only: the next piece is cut short, then refused.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tight = saved;
  tight.rlim_cur = 4;
  ::setrlimit(RLIMIT_FSIZE, &tight);
  auto failed = append_chunk(m_slot, base64("DEFGHIJK"), std::nullopt);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &old, nullptr);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "File too large (os error 27)");
  EXPECT_EQ(read_file(*path), "ABC");
  EXPECT_EQ(append_chunk(m_slot, base64("DE"), std::nullopt)->received, 5u);
  EXPECT_EQ(read_file(*path), "ABCDE");
}

TEST_F(Downloads, ABrokenLockAnswersStatePoisoned) {
  ASSERT_TRUE(begin_download(m_slot, "Tool.deb", std::nullopt));
  try {
    auto guard = m_slot.lock();
    throw std::runtime_error("a holder fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(append_chunk(m_slot, "QUJD", std::nullopt).error(), "state poisoned");
  EXPECT_EQ(cancel_download(m_slot, std::nullopt).error(), "state poisoned");
  auto path = begin_download(m_slot, "new.deb", std::nullopt);
  EXPECT_EQ(path.error(), "state poisoned");
  EXPECT_TRUE(fs::exists(folder() + "/new.deb"));
}

TEST_F(Downloads, AnEmptyOrRelativeTmpdirMeansSlashTmp) {
  for (const char* value : {"", "relative/dir"}) {
    EnvGuard env;
    env.set("TMPDIR", value);
    EXPECT_EQ(temp_dir(), "/tmp") << value;
  }
}

// Someone else made the folder first, or planted links: the download goes to a private
// folder and nothing the links lead to is touched.
TEST_F(Downloads, AnUnsafeSharedFolderIsPassedOver) {
  const std::string victim = m_tmp / "victim";
  testing::write_file(victim, "precious");
  const std::string victim_folder = m_tmp / "victim-folder";
  fs::create_directory(victim_folder);

  struct Plant {
    const char* what;
    std::function<void()> make;
    bool needs_root;
  };
  const Plant plants[] = {
      {"a folder open to all, with a link planted in it",
       [&] {
         fs::create_directory(folder());
         ::chmod(folder().c_str(), 0777);
         fs::create_symlink(victim, folder() + "/Tool.deb");
       },
       false},
      {"a link in place of the folder", [&] { fs::create_directory_symlink(victim_folder, folder()); }, false},
      {"a folder of another user",
       [&] {
         fs::create_directory(folder());
         ::chmod(folder().c_str(), 0755);
         ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
       },
       true},
      {"a file in place of the folder", [&] { testing::write_file(folder(), "x"); }, false},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.what);
    if (plant.needs_root && ::geteuid() != 0) {
      std::fprintf(stderr, "skipped (needs root to give a folder away): %s\n", plant.what);
      continue;
    }
    fs::remove_all(folder());
    plant.make();
    for (bool runtime : {true, false}) {
      EnvGuard env;
      const std::string runtime_dir = m_tmp / "run";
      fs::create_directories(runtime_dir);
      env.set("XDG_RUNTIME_DIR", runtime ? std::optional<std::string>(runtime_dir) : std::nullopt);
      StoreDownloadSlot slot;
      auto path = begin_download(slot, "Tool.deb", std::nullopt);
      ASSERT_TRUE(path) << path.error();
      ASSERT_TRUE(append_chunk(slot, "QUJD", std::nullopt));
      if (runtime) {
        EXPECT_EQ(*path, runtime_dir + "/orvel-tarnik/Tool.deb");
      } else {
        EXPECT_TRUE(path->starts_with(folder() + "-")) << *path;
        EXPECT_EQ(testing::mode_of(std::string(fs::path(*path).parent_path())), 0700u);
      }
      EXPECT_EQ(read_file(*path), "ABC");
      // The private folder is kept for this process's next download.
      if (!runtime) {
        EXPECT_EQ(*begin_download(slot, "Tool.deb", std::nullopt), *path);
      }
      EXPECT_TRUE(cancel_download(slot, std::nullopt));
    }
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_TRUE(fs::is_empty(victim_folder));
  }
}

// Two pages racing for the one slot: the one whose download was replaced removes its own
// partial file when it gives up, and nothing of the download that replaced it.
TEST_F(Downloads, AReplacedDownloadsCancelRemovesOnlyItsOwnFile) {
  auto first = begin_download(m_slot, "first.AppImage", std::nullopt);
  ASSERT_TRUE(first);
  ASSERT_TRUE(append_chunk(m_slot, "QUJD", *first));
  auto second = begin_download(m_slot, "second.AppImage", std::nullopt);
  ASSERT_TRUE(second);
  ASSERT_TRUE(append_chunk(m_slot, "QUJD", *second));
  EXPECT_EQ(append_chunk(m_slot, "QUJD", *first).error(), "download replaced");

  EXPECT_TRUE(cancel_download(m_slot, *first));
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_EQ(read_file(*second), "ABC");
  EXPECT_EQ(append_chunk(m_slot, "REVG", *second)->received, 6u) << "the slot still holds the second";
  EXPECT_EQ(read_file(*second), "ABCDEF");

  // A path the slot never gave out, or one whose file has gone since, removes nothing.
  const std::string stranger = folder() + "/stranger.AppImage";
  testing::write_file(stranger, "not ours");
  EXPECT_EQ(cancel_download(m_slot, stranger).error(), "download replaced");
  EXPECT_EQ(read_file(stranger), "not ours");
  EXPECT_EQ(read_file(*second), "ABCDEF");
}

// A file put in place of the download is somebody else's: neither a cancel nor an install
// removes it, and the install says the download was replaced.
TEST_F(Downloads, AFileSwappedInIsNeverRemoved) {
  const std::string other = m_tmp / "other";
  for (bool with_key : {false, true}) {
    SCOPED_TRACE(with_key ? "with the path" : "without the path");
    auto path = begin_download(m_slot, "Tool.AppImage", std::nullopt);
    ASSERT_TRUE(path);
    ASSERT_TRUE(append_chunk(m_slot, "QUJD", std::nullopt));
    testing::write_file(other, "ABC");
    fs::rename(other, *path);
    EXPECT_TRUE(cancel_download(m_slot, with_key ? std::optional(*path) : std::nullopt));
    EXPECT_EQ(read_file(*path), "ABC");
    EXPECT_EQ(append_chunk(m_slot, "QUJD", std::nullopt).error(), "no download in progress");
  }
}

TEST(ProgressPercent, ReceivedOverExpectedHalvesAwayFromZero) {
  const struct {
    uint64_t received, expected;
    int32_t percent;
  } cases[] = {
      {0, 0, -1},         {5, 0, -1},        {0, 5, 0},    {1, 3, 33},
      {1, 200, 1},        {199, 200, 100},   {23, 40, 57}, {300, 1000, 30},
      {900, 1000, 90},    {1100, 1000, 100}, {2, 3, 67},   {UINT64_MAX, UINT64_MAX, 100},
      {1, UINT64_MAX, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(progress_percent(c.received, c.expected), c.percent) << c.received << " of " << c.expected;
}

}  // namespace
}  // namespace orvel::store
