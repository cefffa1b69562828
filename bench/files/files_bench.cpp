// The file manager's walks and copies beside the tools a user would run instead, on the
// same trees in the same run, with a warm cache (each side runs once before it is timed).
// Usage: bench-files [work-folder] [runs] [only]
//   work-folder: where the test trees are made (default /tmp); runs: timed runs per side;
//   only: list, search, props, deep, copy or sparse to run one of them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "files/listing.h"
#include "files/search.h"
#include "files/transfer.h"
#include "orvel/base/process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `work` once untimed, then `runs` times, and takes the middle time. With an even count that
// is the upper of the two middle ones: 4 runs give index 2, the third smallest. `runs` must be at
// least 1, or the index falls outside the empty vector.
double median_ms(int runs, const std::function<void()>& work) {
  work();  // warm
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The time of a tool includes starting its process. A failure is only printed and the benchmark
// goes on, which matters for find and du: they exit with an error when a single folder under /usr
// cannot be read.
void tool(const std::vector<std::string>& argv) {
  auto done = orvel::base::run_and_wait({.program = argv[0], .args = {argv.begin() + 1, argv.end()}},
                                        orvel::base::Streams::Null);
  if (!done || !done->status.success()) std::fprintf(stderr, "bench: %s failed\n", argv[0].c_str());
}

// Unlike assert, the condition is evaluated in every build, so callers can put the call under test
// inside it. Exiting here skips the removal of the work folder at the end of main.
void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(1);
  }
}

// `dir` must not exist yet, and its parent must. Empty `bytes` leaves files of size zero.
void make_files(const std::string& dir, int count, const std::string& bytes) {
  must(::mkdir(dir.c_str(), 0755) == 0, "mkdir");
  for (int i = 0; i < count; ++i) {
    const std::string path = dir + "/file-" + std::to_string(i) + ".txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    must(fd >= 0, "create");
    if (!bytes.empty()) must(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
    ::close(fd);
  }
}

// `depth` levels of four folders each, one of them leading on, and "needle.txt" at the
// bottom: a tree far deeper than the descriptors a walk may hold.
void make_deep_tree(const std::string& top, int depth) {
  std::string folder = top;
  must(::mkdir(folder.c_str(), 0755) == 0, "mkdir");
  for (int level = 0; level < depth; ++level) {
    for (const char* name : {"a", "b", "c", "d"}) must(::mkdir((folder + "/" + name).c_str(), 0755) == 0, "mkdir");
    // Goes down through d and a in turn, so the branch that leads on is the last name at one level
    // and the first at the next. A depth of 2 puts the needle at d/a/needle.txt.
    folder += level % 2 ? "/a" : "/d";
  }
  const int fd = ::open((folder + "/needle.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  must(fd >= 0, "create");
  ::close(fd);
}

long long allocated(const std::string& path) {
  // Written out first, so delayed allocation is counted.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  // Zeroed first, so a path that stat cannot read counts as 0 bytes.
  struct stat info {};
  ::stat(path.c_str(), &info);
  // st_blocks counts units of 512 bytes, whatever the block size of the file system.
  return static_cast<long long>(info.st_blocks) * 512;
}

// A ratio below 1 means our side was faster: 120 ms beside 100 ms prints 1.20. The ceiling is
// printed as a goal and does not affect the exit status.
void report(const char* what, double ours, double theirs, const char* tool_name, double ceiling) {
  std::printf("%-44s %9.1f ms   %-30s %9.1f ms   ratio %.2f (goal <= %.2f)\n", what, ours, tool_name, theirs,
              ours / theirs, ceiling);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : "/tmp";
  // atoi gives 0 for text that is not a number, and max raises that to 1, so there is at least one
  // time to take a median of.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string only = argc > 3 ? argv[3] : "";
  // An empty `only` selects every benchmark; a name that matches none runs nothing and prints just
  // the heading.
  auto wanted = [&](const char* name) { return only.empty() || only == name; };
  double list_ours = 0, list_ls = 0, search_ours = 0, search_find = 0, props_ours = 0, props_du = 0, copy_ours = 0,
         copy_cp = 0, sparse_ours_ms = 0, sparse_cp_ms = 0, deep_search = 0, deep_find = 0, deep_props = 0, deep_du = 0,
         deep_copy = 0, deep_cp = 0;
  long long sparse_ours_kib = 0, sparse_cp_kib = 0;
  // mkdtemp writes the final name over the six X's in place, so this string cannot be const.
  std::string work = base + "/orvel-files-bench-XXXXXX";
  must(mkdtemp(work.data()) != nullptr, "mkdtemp");

  if (wanted("list")) {
    // A folder of 100,000 files.
    const std::string many = work + "/many";
    make_files(many, 100'000, "");
    list_ours = median_ms(runs, [&] {
      auto reply = orvel::files::list_folder(many);
      must(reply && (*reply)["entries"].size() == 100'000, "fm_list");
      // Building the text is part of the timed work, and the volatile store keeps its size in use.
      volatile size_t size = reply->dump().size();  // the text the page receives
      (void)size;
    });
    list_ls = median_ms(runs, [&] { tool({"ls", "-l", many}); });
  }

  // /usr, walked whole by both sides (no hit or entry bound).
  if (wanted("search")) {
    search_ours = median_ms(
        runs, [&] { must(orvel::files::search_folder("/usr", "q", SIZE_MAX, UINT64_MAX).has_value(), "fm_search"); });
    search_find = median_ms(runs, [&] { tool({"find", "/usr", "-iname", "*q*"}); });
  }

  if (wanted("props")) {
    props_ours =
        median_ms(runs, [&] { must(orvel::files::summarise_folder("/usr", UINT64_MAX).has_value(), "fm_props"); });
    props_du = median_ms(runs, [&] { tool({"du", "-s", "--apparent-size", "/usr"}); });
  }

  if (wanted("deep")) {
    // 1,100 levels of four folders, the deepest path about 2,200 bytes below the tree.
    const std::string deep = work + "/deep";
    make_deep_tree(deep, 1100);
    deep_search = median_ms(runs, [&] {
      auto reply = orvel::files::search_folder(deep, "needle", SIZE_MAX, UINT64_MAX);
      // Checks the single hit and the complete flag, so a walk that gave up early cannot pass as a
      // fast one.
      must(reply && (*reply)["entries"].size() == 1 && (*reply)["complete"] == true, "fm_search deep");
    });
    deep_find = median_ms(runs, [&] { tool({"find", deep, "-iname", "*needle*"}); });
    deep_props = median_ms(runs, [&] { must(orvel::files::summarise_folder(deep).has_value(), "fm_props deep"); });
    deep_du = median_ms(runs, [&] { tool({"du", "-s", "--apparent-size", deep}); });
    const std::string out = work + "/deep-copies";
    must(::mkdir(out.c_str(), 0755) == 0, "mkdir");
    // The removal is timed on both sides, because each run needs the destination free again: cp -r
    // into an existing out/deep would create out/deep/deep instead.
    deep_copy = median_ms(runs, [&] {
      must(orvel::files::copy_entries({deep}, out).has_value(), "fm_copy deep");
      tool({"rm", "-rf", out + "/deep"});
    });
    deep_cp = median_ms(runs, [&] {
      tool({"cp", "-r", deep, out + "/deep"});
      tool({"rm", "-rf", out + "/deep"});
    });
  }

  if (wanted("copy")) {
    // 20,000 small files and one 1 GiB file.
    const std::string tree = work + "/tree";
    make_files(tree, 20'000, std::string(2048, 'x'));
    {
      const int fd = ::open((tree + "/big.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      std::string block(1 << 20, '\x5a');
      // Writes 1,024 blocks of 1 MiB with real bytes, so the file has no holes.
      for (int i = 0; i < 1024; ++i) must(::write(fd, block.data(), block.size()) == (1 << 20), "write big");
      ::close(fd);
    }
    // The two sides take turns, each after the last copy's writes have reached the
    // drive, so neither pays for the other's; removing a copy is not timed.
    std::vector<double> ours, theirs;
    auto timed = [](const std::function<void()>& work) {
      ::sync();
      // The clock starts after sync returns, so flushing earlier writes is not counted.
      const auto start = Clock::now();
      work();
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    // One round more than `runs`: with 5 there are 6 rounds, round 0 is dropped as the warm-up and
    // 5 times remain.
    for (int round = 0; round <= runs; ++round) {
      const std::string dest = work + "/copy-" + std::to_string(round);
      must(::mkdir(dest.c_str(), 0755) == 0, "mkdir");
      const double a = timed([&] { must(orvel::files::copy_entries({tree}, dest).has_value(), "fm_copy"); });
      // Clears our copy before cp runs, or cp would find dest/tree in place and copy into it.
      tool({"rm", "-rf", dest + "/tree"});
      const double b = timed([&] { tool({"cp", "-r", tree, dest + "/tree"}); });
      tool({"rm", "-rf", dest});
      if (round == 0) continue;  // warm
      ours.push_back(a);
      theirs.push_back(b);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    // The same middle index as in median_ms, taken by hand because the two sides alternate.
    copy_ours = ours[ours.size() / 2];
    copy_cp = theirs[theirs.size() / 2];
  }

  if (wanted("sparse")) {
    // A sparse 10 GiB file with data at both ends.
    const std::string sparse_dir = work + "/sparse";
    must(::mkdir(sparse_dir.c_str(), 0755) == 0, "mkdir");
    const std::string sparse = sparse_dir + "/disk.img";
    {
      const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      // The tail ends exactly at 10 GiB and the range between the two writes is never written. The
      // LL matters, as 10 << 30 does not fit in an int.
      must(::pwrite(fd, "head", 4, 0) == 4 && ::pwrite(fd, "tail", 4, (10LL << 30) - 4) == 4, "sparse");
      ::close(fd);
    }
    const std::string sparse_ours = work + "/sparse-ours";
    const std::string sparse_cp = work + "/sparse-cp";
    must(::mkdir(sparse_ours.c_str(), 0755) == 0 && ::mkdir(sparse_cp.c_str(), 0755) == 0, "mkdir");
    // Each side is timed once here, with no warm-up, whatever `runs` says.
    auto start = Clock::now();
    must(orvel::files::copy_entries({sparse}, sparse_ours).has_value(), "fm_copy sparse");
    sparse_ours_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    start = Clock::now();
    tool({"cp", sparse, sparse_cp + "/disk.img"});
    sparse_cp_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Shows whether the hole survived: a copy that fills it takes about 10,485,760 KiB, one that
    // keeps it only a small fraction of that.
    sparse_ours_kib = allocated(sparse_ours + "/disk.img") / 1024;
    sparse_cp_kib = allocated(sparse_cp + "/disk.img") / 1024;
  }

  // Must stay after the calls to allocated, which still need the copies on disk.
  tool({"rm", "-rf", work});

  std::printf("\nfile manager benchmarks, medians of %d runs, warm cache\n", runs);
  if (wanted("list")) report("fm_list, 100,000 files (reply text)", list_ours, list_ls, "ls -l", 1.0);
  if (wanted("search"))
    report("fm_search /usr \"q\", whole tree", search_ours, search_find, "find /usr -iname '*q*'", 1.5);
  if (wanted("props")) report("fm_props /usr, folder summary", props_ours, props_du, "du -s --apparent-size /usr", 1.0);
  // The repeated wanted() checks keep benchmarks that did not run, whose times are still 0, out of
  // the report.
  if (wanted("deep")) {
    report("fm_search 1,100 levels deep, whole tree", deep_search, deep_find, "find -iname '*needle*'", 1.5);
    report("fm_props 1,100 levels deep", deep_props, deep_du, "du -s --apparent-size", 1.5);
    report("fm_copy 1,100 levels deep (with rm -rf)", deep_copy, deep_cp, "cp -r (with rm -rf)", 1.5);
  }
  if (wanted("copy")) report("fm_copy 20,000 small files + 1 GiB", copy_ours, copy_cp, "cp -r", 1.2);
  if (wanted("sparse"))
    std::printf("%-44s %9.1f ms   %-30s %9.1f ms   allocated %lld KiB beside cp's %lld KiB (10 GiB apparent)\n",
                "fm_copy sparse 10 GiB", sparse_ours_ms, "cp", sparse_cp_ms, sparse_ours_kib, sparse_cp_kib);
  return 0;
}
