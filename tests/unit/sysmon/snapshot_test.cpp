// The snapshot's readers on fixture trees: processors, memory, load, sensors, disks,
// interfaces and the system's identity.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "fixture_tree.h"
#include "orvel/base/mount_table.h"
#include "orvel/base/process.h"
#include "sysmon/cpu_model.h"
#include "sysmon/disk_list.h"
#include "sysmon/memory_info.h"
#include "sysmon/network_table.h"
#include "sysmon/os_info.h"
#include "sysmon/sensors.h"
#include "sysmon/snapshot.h"
#include "sysmon/system_model.h"

namespace orvel::sysmon {
namespace {

using nlohmann::json;
using testing_support::FixtureTree;
using namespace std::chrono_literals;

// Writes one block per thread, numbered straight through all packages. Core ids start again at 0
// in each package, as on real machines, so only the pair of package and core id names a physical
// core.
std::string cpuinfo_blocks(int packages, int cores, int threads, bool ids) {
  std::string text;
  int n = 0;
  for (int p = 0; p < packages; ++p)
    for (int c = 0; c < cores; ++c)
      for (int t = 0; t < threads; ++t) {
        text += "processor\t: " + std::to_string(n++) + "\nmodel name\t: Test CPU\n";
        if (ids) text += "physical id\t: " + std::to_string(p) + "\ncore id\t\t: " + std::to_string(c) + "\n";
        // The blank line ends the block; the reader counts blocks by it when there are no ids.
        text += "\n";
      }
  return text;
}

TEST(Processors, PhysicalCoresOfCpuinfo) {
  // 2 packages of 4 cores with 2 threads make 16 blocks but 8 distinct pairs. Counting core ids
  // alone would give 4.
  EXPECT_EQ(count_physical_cores(cpuinfo_blocks(2, 4, 2, true)), 8u);
  // Without core and package ids (some single-board computers): one per processor block.
  EXPECT_EQ(count_physical_cores(cpuinfo_blocks(1, 3, 1, false)), 3u);
  // Two processor lines without a blank line between them are one block, and the last block needs
  // no blank line after it.
  EXPECT_EQ(count_physical_cores("processor : 0\nprocessor : 1"), 1u);
  EXPECT_EQ(count_physical_cores(""), 0u);
}

// Builds a /proc/stat for three processors with equal ticks, and a total line of three times as
// much. Busy ticks go in the first column (user) and idle ticks in the fourth; the other columns
// stay 0 so that the percentages are easy to work out.
std::string proc_stat(uint64_t busy, uint64_t idle) {
  auto line = [&](const std::string& name, uint64_t b, uint64_t i) {
    return name + " " + std::to_string(b) + " 0 0 " + std::to_string(i) + " 0 0 0 0 0 0\n";
  };
  return line("cpu", 3 * busy, 3 * idle) + line("cpu0", busy, idle) + line("cpu1", busy, idle) +
         line("cpu2", busy, idle) + "btime 1700000000\n";
}

TEST(Processors, UsageEvery200MsAndFrequencies) {
  FixtureTree tree;
  tree.write("/proc/stat", proc_stat(100, 100));
  // The kernel gives these in kHz: 1000, 2000 and 2001 MHz, whose mean is exactly 1667.
  const char* khz[] = {"1000000\n", "2000000\n", "2001000\n"};
  for (int i = 0; i < 3; ++i)
    tree.write("/sys/devices/system/cpu/cpu" + std::to_string(i) + "/cpufreq/scaling_cur_freq", khz[i]);
  const std::string cpuinfo = cpuinfo_blocks(1, 3, 1, true);

  CpuModel cpu;
  // Times are passed in as offsets from t0, so the 200 ms rule is tested without sleeping.
  const auto t0 = CpuModel::Clock::now();
  // The first call only sets the tick counts that later calls are measured against.
  cpu.refresh(tree.root(), cpuinfo, t0);
  ASSERT_EQ(cpu.cores().size(), 3u);
  EXPECT_EQ(cpu.cores()[0].brand, "Test CPU");
  EXPECT_EQ(overall_mhz(cpu.overall_mhz(), cpu.cores()), 1667u);

  // 150 busy and 50 idle ticks later: 75 percent, but only once 200 ms have passed.
  tree.write("/proc/stat", proc_stat(250, 150));
  cpu.refresh(tree.root(), cpuinfo, t0 + 100ms);
  // The call at 100 ms must not take the new ticks as its base either. If it did, the call at 300
  // ms would see no change and could not arrive at 75.
  EXPECT_EQ(cpu.usage(), 0.0f);
  cpu.refresh(tree.root(), cpuinfo, t0 + 300ms);
  EXPECT_FLOAT_EQ(cpu.usage(), 75.0f);
  EXPECT_FLOAT_EQ(cpu.cores()[2].usage, 75.0f);
  // 200 more idle ticks and no busy ones would give 0 percent if they were sampled. The last
  // sample was at 300 ms, so at 400 ms the old 75 stays.
  tree.write("/proc/stat", proc_stat(250, 350));
  cpu.refresh(tree.root(), cpuinfo, t0 + 400ms);
  EXPECT_FLOAT_EQ(cpu.usage(), 75.0f);  // calls under 200 ms apart repeat the figures

  // Without cpufreq, /proc/cpuinfo's figure.
  tree.remove("/sys/devices/system/cpu");
  // With the cpufreq files gone, the "cpu MHz" line supplies the figure, and 2445.414 is reported
  // as 2445.
  cpu.refresh(tree.root(), "processor : 0\ncpu MHz : 2445.414\n\nprocessor : 1\n", t0 + 500ms);
  EXPECT_EQ(cpu.cores()[0].mhz, 2445u);
}

TEST(Memory, MeminfoFigures) {
  auto m =
      parse_meminfo("MemTotal:  16000 kB\nMemFree: 1000 kB\nMemAvailable: 12000 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
  // The kernel's kB are units of 1024 bytes, and the parser returns bytes.
  EXPECT_EQ(m.total, 16000u * 1024);
  EXPECT_EQ(m.available, 12000u * 1024);
  EXPECT_EQ(m.swap_total, 0u);
  // An old kernel without MemAvailable.
  m = parse_meminfo(
      "MemTotal: 100 kB\nMemFree: 10 kB\nBuffers: 5 kB\nCached: 20 kB\nSwapTotal: 50 kB\nSwapFree: 60 kB\n");
  // The fallback is free plus buffers plus cached: 10 + 5 + 20 = 35 kB.
  EXPECT_EQ(m.available, 35u * 1024);
  // Swap free above swap total is passed on as read. The subtraction in the snapshot has to cope
  // with it.
  EXPECT_EQ(m.swap_free, 60u * 1024);
}

TEST(Load, LoadavgFields) {
  // The first three fields are the averages; the process counts and the last id after them are
  // ignored.
  EXPECT_EQ(parse_load("0.52 0.58 0.59 1/389 12345\n"), json::parse("[0.52, 0.58, 0.59]"));
  // A decimal comma is not a number, nor is "x", and the third field is absent. Each becomes 0, so
  // the array keeps three elements.
  EXPECT_EQ(parse_load("1,5 x"), json::parse("[0.0, 0.0, 0.0]"));
}

// A label is built from the chip name, the sensor's own label, the device model and tempN, leaving
// out what does not exist. A sensor that has a label but no model goes without tempN, as in
// "coretemp Core 0".
TEST(Sensors, LabelsAndValues) {
  FixtureTree tree;
  tree.write("/sys/class/hwmon/hwmon0/name", "nvme\n");
  // The blanks at the end of the model are trimmed, or the label would hold a gap before "temp1".
  tree.write("/sys/class/hwmon/hwmon0/device/model", "Disk X  \n");
  tree.write("/sys/class/hwmon/hwmon0/temp1_input", "45000\n");
  tree.write("/sys/class/hwmon/hwmon0/temp1_label", "Composite\n");
  tree.write("/sys/class/hwmon/hwmon0/temp1_crit", "84850\n");
  tree.write("/sys/class/hwmon/hwmon1/name", "coretemp\n");
  // An input file that exists but cannot be parsed still lists the sensor, with null as its
  // temperature. A missing input file leaves the sensor out altogether.
  tree.write("/sys/class/hwmon/hwmon1/temp2_input", "garbage\n");
  tree.write("/sys/class/hwmon/hwmon1/temp2_label", "Core 0\n");
  // Only a critical value and a label: no input, not listed.
  tree.write("/sys/class/hwmon/hwmon1/temp3_crit", "100000\n");
  tree.write("/sys/class/hwmon/hwmon1/temp3_label", "Core 1\n");
  tree.write("/sys/class/hwmon/hwmon2/name", "acpitz\n");
  tree.write("/sys/class/hwmon/hwmon2/temp1_input", "-5000\n");
  tree.write("/sys/class/hwmon/hwmon3/temp1_input", "30000\n");  // no name file
  tree.write("/sys/class/hwmon/hwmonfile", "");                  // a file: no chip

  json sensors = read_temperature_sensors(tree.root());
  std::map<std::string, json> by_label;
  for (const auto& s : sensors) by_label[s["label"].get<std::string>()] = s;
  // One entry for each of the four inputs: temp1 of hwmon0, temp2 of hwmon1, and temp1 of hwmon2
  // and hwmon3.
  ASSERT_EQ(by_label.size(), 4u) << sensors.dump();
  // The critical value is divided in single precision and then widened. The expected value is
  // computed the same way, because a plain 84.85 as a double would differ in its last digits.
  EXPECT_EQ(by_label["nvme Composite Disk X temp1"], (json{{"label", "nvme Composite Disk X temp1"},
                                                           {"c", 45.0},
                                                           {"critical", static_cast<double>(84850.0f / 1000.0f)}}));
  EXPECT_EQ(by_label["coretemp Core 0"]["c"], nullptr);
  EXPECT_EQ(by_label["acpitz temp1"]["c"], -5.0);
  EXPECT_EQ(by_label["acpitz temp1"]["critical"], nullptr);
  // Without a name file the chip name is empty but its separating blank stays, so the label starts
  // with a blank.
  EXPECT_TRUE(by_label.contains(" temp1"));
}

// Three of the twelve lines remain. The mount table writes a blank as \040 and a backslash as
// \134, and both must be decoded before the path is used. Under /run only the media folder counts:
// /run/lock is dropped although it is ext4 on a disk. The "sunrpcx" line is dropped although its
// type is ext4.
TEST(Disks, WhichMountsAreListed) {
  auto lines = base::parse_mount_table(
      "/dev/sda1 / ext4 rw 0 0\n"
      "  /dev/sdb1 /run/media/u/My\\040Stick vfat rw 0 0\n"
      "tmpfs /run/user/1000 tmpfs rw 0 0\n"
      "/dev/sdc1 /run/lock ext4 rw 0 0\n"
      "srv:/x /mnt/nfs nfs4 rw 0 0\n"
      "systemd-1 /mnt/auto autofs rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sdd1 /sysroot ext4 rw 0 0\n"
      "sunrpc /var/lib/nfs/rpc_pipefs rpc_pipefs rw 0 0\n"
      "sunrpcx /mnt/x ext4 rw 0 0\n"
      "/dev/loop0 /snap/core squashfs ro 0 0\n"
      "/dev/sde1 /home/u/back\\134slash xfs rw 0 0\n");
  std::vector<std::string> listed;
  for (const auto& line : lines)
    if (is_listed_mount(line)) listed.push_back(line.mount_point);
  EXPECT_EQ(listed, (std::vector<std::string>{"/", "/run/media/u/My Stick", "/home/u/back\\slash"}));
}

// Fixture file systems: 4096-byte fragments, 1000 blocks, 250 available; the preferred
// I/O size differs, so a size taken from f_bsize would show.
int fixed_statvfs(const char*, struct statvfs* out) {
  // Zeroing first leaves f_bfree at 0, so a free size taken from it instead of f_bavail would show
  // as 0.
  std::memset(out, 0, sizeof *out);
  // The sizes follow from the fragments: 1000 times 4096 is 4096000 in total, and 250 times 4096
  // is 1024000 available.
  out->f_frsize = 4096;
  out->f_bsize = 1 << 20;
  out->f_blocks = 1000;
  out->f_bavail = 250;
  return 0;
}

// The kind comes from the rotational flag of the whole disk: sda1 is a partition and takes the 1
// of sda, so it is an HDD, while vda is a whole disk and has its own flag. "overlay" names no
// block device, which gives the unknown kind.
TEST(Disks, KindRemovableAndSize) {
  FixtureTree tree;
  tree.write("/sys/block/vda/queue/rotational", "0\n");
  tree.write("/sys/block/sda/queue/rotational", "1\n");
  tree.write("/sys/block/sda/sda1/partition", "1\n");
  tree.write("/sys/block/sdb/queue/rotational", "0\n");
  tree.write("/sys/block/sdb/sdb1/partition", "1\n");
  tree.write("/dev/sdb1", "");
  // A by-id link whose name starts with "usb-" and leads to the mounted device makes it removable.
  // The "ata-" link to sda1 has the same form and must not.
  tree.link("/dev/disk/by-id/usb-Stick_123-part1", "../../sdb1");
  tree.link("/dev/disk/by-id/ata-Disk_9-part1", "../../sda1");
  tree.write("/dev/sda1", "");
  tree.mkdir("/mnt/a");
  tree.mkdir("/mnt/b");
  tree.mkdir("/mnt/c");
  std::vector<base::MountEntry> mounts = {{"/dev/vda", "/", "ext4"},
                                          {"/dev/sda1", "/mnt/a", "ext4"},
                                          {"/dev/sdb1", "/mnt/b", "vfat"},
                                          {"overlay", "/mnt/c", "overlay"}};
  auto disks = make_disk_list(tree.root(), mounts, {.statvfs_fn = fixed_statvfs});
  ASSERT_EQ(disks.size(), 4u);
  std::vector<std::string> kinds;
  for (const auto& d : disks) kinds.push_back(disk_json(d)["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"SSD", "HDD", "SSD", "Unknown(-1)"}));
  EXPECT_EQ(disk_json(disks[2]), (json{{"name", "/dev/sdb1"},
                                       {"mount", "/mnt/b"},
                                       {"fs", "vfat"},
                                       {"kind", "SSD"},
                                       {"total", 4096000},
                                       {"free", 1024000},
                                       {"removable", true}}));
  EXPECT_FALSE(disks[1].removable);
}

// A file system that stops answering: the queries block until the test lets them go.
std::mutex g_hang_mutex;
// These variables are global because a query can stay blocked on them after the call that began it
// has returned, and so must not depend on the locals of a test.
std::condition_variable g_hang_cv;
// Guarded by g_hang_mutex. It goes from false to true once and is not set back.
bool g_hang_released = false;
// Atomic, like the counter below, because the queries run on other threads than the test that sets
// and reads them.
std::atomic<bool> g_hang = false;
std::atomic<int> g_hang_calls = 0;

int hanging_statvfs(const char* path, struct statvfs* out) {
  // Compares the end of the path only, since the fixture's folder comes before the mount point.
  if (g_hang && std::string_view(path).ends_with("/mnt/net")) {
    // Counted before blocking, so the number includes queries that have not returned.
    ++g_hang_calls;
    std::unique_lock lock(g_hang_mutex);
    // The predicate covers both a spurious wake-up and a release that comes before the wait
    // begins.
    g_hang_cv.wait(lock, [] { return g_hang_released; });
  }
  return fixed_statvfs(path, out);
}

TEST(Disks, HungFileSystemIsLeftOutOrKeepsItsFigure) {
  FixtureTree tree;
  std::vector<base::MountEntry> mounts = {{"/dev/vda", "/", "ext4"}, {"srv:/x", "/mnt/net", "fuse.sshfs"}};
  g_hang = true;
  // The query for /mnt/net does not return within 100 ms, so the list is made without that disk
  // instead of waiting on.
  auto disks = make_disk_list(tree.root(), mounts, {.statvfs_fn = hanging_statvfs, .creation_wait = 100ms});
  ASSERT_EQ(disks.size(), 1u);  // the hung one is left out at creation
  // Only new queries are let through. The one already blocked waits for g_hang_released, not for
  // this flag.
  g_hang = false;

  // This list is made while both file systems answer, so /mnt/net has a known figure to fall back
  // on later.
  disks = make_disk_list(tree.root(), mounts, {.statvfs_fn = hanging_statvfs});
  ASSERT_EQ(disks.size(), 2u);
  g_hang = true;
  // The query blocked during the first list was counted too, so the count starts again for the
  // refreshes.
  g_hang_calls = 0;
  const auto started = std::chrono::steady_clock::now();
  refresh_disk_space(tree.root(), disks, 50ms);
  // The first query still hangs: no second one is added, and it is not waited for again.
  refresh_disk_space(tree.root(), disks, 30s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  EXPECT_EQ(disks[1].available, 1024000u);  // the previous figure
  EXPECT_EQ(g_hang_calls.load(), 1);
  {
    // The flag is set under the mutex. Otherwise a waiter could test it, miss the change and then
    // go to sleep after the notification.
    std::lock_guard lock(g_hang_mutex);
    g_hang_released = true;
  }
  // More than one query may be blocked, one from the first list and one from the refresh, so all
  // are woken.
  g_hang_cv.notify_all();
}

TEST(Networks, RatesTotalsAndVirtualRule) {
  FixtureTree tree;
  // Writes both byte counters of an interface; calling it again for the same name moves them on.
  auto counters = [&](const std::string& name, uint64_t rx, uint64_t tx) {
    tree.write("/sys/class/net/" + name + "/statistics/rx_bytes", std::to_string(rx) + "\n");
    tree.write("/sys/class/net/" + name + "/statistics/tx_bytes", std::to_string(tx) + "\n");
  };
  counters("eth0", 1000, 500);
  // The device folder is what marks eth0 as hardware.
  tree.mkdir("/sys/class/net/eth0/device");
  counters("lo", 10, 10);
  // None of these has a device folder. docker0 and bare count as virtual for that reason, while
  // the wg, tun, ppp and wwan names do not. The match is on the start of the name, so tunnel9
  // passes as a tun.
  for (const char* name : {"docker0", "wg0", "tun0", "ppp0", "wwan0", "tunnel9", "bare"})
    tree.mkdir(std::string("/sys/class/net/") + name);
  // The byte 0xFF makes this name invalid UTF-8, and JSON text could not carry it, so the
  // interface is left out.
  tree.write("/sys/class/net/bad\xff/statistics/rx_bytes", "1\n");

  InterfaceTable table = read_interfaces(tree.root());
  EXPECT_FALSE(table.contains("bad\xff"));
  EXPECT_EQ(table["bare"].rx_bytes.current, 0u);  // no statistics: all zero

  std::map<std::string, bool> is_virtual;
  for (const auto& [name, c] : table) is_virtual[name] = interface_entry_json(tree.root(), name, c, 1.0)["virtual"];
  EXPECT_EQ(is_virtual, (std::map<std::string, bool>{{"bare", true},
                                                     {"docker0", true},
                                                     {"eth0", false},
                                                     {"lo", true},
                                                     {"ppp0", false},
                                                     {"tun0", false},
                                                     {"tunnel9", false},
                                                     {"wg0", false},
                                                     {"wwan0", false}}));

  counters("eth0", 5001000, 400);  // 5,000,000 received in one second; the sent counter went back
  // Takes the new counters as current and keeps the earlier ones, which gives the row below its
  // difference: 5001000 - 1000 = 5000000.
  sample_interface(tree.root(), "eth0", table["eth0"]);
  json row = interface_entry_json(tree.root(), "eth0", table["eth0"], 1.0);
  // A counter that went back from 500 to 400 gives a rate of 0 instead of a wrapped huge number,
  // while the total shows the new 400.
  EXPECT_EQ(row, (json{{"name", "eth0"},
                       {"rx_per_s", 5000000},
                       {"tx_per_s", 0},
                       {"rx_total", 5001000},
                       {"tx_total", 400},
                       {"virtual", false}}));
  // Over one millisecond the same difference is 5,000,000,000 per second, more than 32 bits hold,
  // so the rate has to be computed in a wider type.
  EXPECT_EQ(interface_entry_json(tree.root(), "eth0", table["eth0"], 0.001)["rx_per_s"], 5000000000u);
}

TEST(Identity, ReleaseFiles) {
  FixtureTree tree;
  tree.write("/etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
  tree.write("/proc/uptime", "12345.67 999.00\n");
  tree.write("/proc/stat", "cpu 1 2 3 4\nbtime 1700000000\n");
  json os = os_json(tree.root());
  EXPECT_EQ(os["name"], "Debian GNU/Linux");
  EXPECT_EQ(os["version"], "12");
  // The long name is "Linux", the version and the name, in that order, and is put together the
  // same way for either release file.
  EXPECT_EQ(os["long"], "Linux 12 Debian GNU/Linux");
  // The fraction of 12345.67 seconds is dropped.
  EXPECT_EQ(os["uptime"], 12345);
  // The boot time is the btime line of /proc/stat, not something worked out from the uptime.
  EXPECT_EQ(os["boot"], 1700000000);
  EXPECT_TRUE(os["kernel"].is_string());

  // No NAME line in os-release: the other release file.
  tree.write("/etc/os-release", "ID=x\n");
  tree.write("/etc/lsb-release", "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=24.04\n");
  os = os_json(tree.root());
  EXPECT_EQ(os["long"], "Linux 24.04 Ubuntu");
  tree.remove("/etc");
  tree.remove("/proc/uptime");
  os = os_json(tree.root());
  EXPECT_EQ(os["name"], nullptr);
  // Both blanks stay when version and name are missing, so the text ends in two blanks. The name
  // field itself is null, and a missing uptime file reads as 0.
  EXPECT_EQ(os["long"], "Linux  ");
  EXPECT_EQ(os["uptime"], 0);
}

// A file system mounted for one test, unmounted when the test is done with it.
class TestMount {
 public:
  explicit TestMount(const std::string& folder) : m_folder(folder) {
    // A mount that cannot be run, runs too long or exits with an error leaves m_mounted false; the
    // test then skips instead of failing, as may happen in a container without the right to mount.
    auto done =
        base::run_and_wait({"mount", {"-t", "tmpfs", "-o", "size=26m", "tmpfs", folder}}, base::Streams::Null, 30s);
    m_mounted = done && done->status.success();
  }
  // The object is declared after the fixture tree and so is destroyed before it: the file system
  // is off the folder by the time the tree goes.
  ~TestMount() { unmount(); }
  bool mounted() const { return m_mounted; }
  void unmount() {
    // Once the flag is cleared a second call does nothing, so the destructor may follow an
    // explicit unmount.
    if (m_mounted) m_mounted = !base::run_and_wait({"umount", {m_folder}}, base::Streams::Null, 30s);
  }

 private:
  std::string m_folder;
  bool m_mounted = false;
};

// A disk whose file system is unmounted after start: what its mount point shows then is
// the file system beneath, whose figures are not the disk's. It keeps its last figure.
TEST(Disks, UnmountedDiskKeepsItsLastFigure) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  FixtureTree tree;
  tree.mkdir("/mnt/disk");
  // mount needs the real path on this computer, while the mount table entry below names the folder
  // as seen from the fixture's root.
  TestMount mount(tree.dir() + "/mnt/disk");
  if (!mount.mounted()) GTEST_SKIP() << "mount refused here";
  std::vector<base::MountEntry> mounts = {{"/dev/loop7", "/mnt/disk", "ext4"}};
  auto disks = make_disk_list(tree.root(), mounts);
  ASSERT_EQ(disks.size(), 1u);
  // 26 MiB, the size given to mount, is 27262976 bytes. Matching it proves that the figures come
  // from the mounted file system and not from the one beneath.
  EXPECT_EQ(disks[0].total, 26u << 20);
  const uint64_t last = disks[0].available;

  mount.unmount();
  ASSERT_FALSE(mount.mounted());
  // The folder still exists and still answers the query, but now for the file system that holds
  // the fixture.
  refresh_disk_space(tree.root(), disks, 10s);
  EXPECT_EQ(disks[0].available, last);
  const json disk = disk_json(disks[0]);
  // Free space from the file system beneath, set against the old total of 26 MiB, could easily
  // exceed that total.
  EXPECT_LE(disk["free"].get<uint64_t>(), disk["total"].get<uint64_t>()) << disk.dump();
}

// The whole snapshot on a fixture computer: every key, and the rates of the first call
// measured from the model's creation.
TEST(Snapshot, WholeObjectOnAFixture) {
  FixtureTree tree;
  tree.write("/proc/stat", proc_stat(100, 100));
  tree.write("/proc/cpuinfo", cpuinfo_blocks(1, 3, 1, true));
  tree.write("/proc/meminfo", "MemTotal: 100 kB\nMemAvailable: 120 kB\nSwapTotal: 10 kB\nSwapFree: 20 kB\n");
  tree.write("/proc/mounts", "/dev/vda / ext4 rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n");
  tree.write("/sys/class/net/eth0/statistics/rx_bytes", "0\n");

  // Making the model takes the first network sample, with the counter at 0, so the file is changed
  // only after this line.
  SystemModel model = make_system_model(tree.root(), {.disks = {.statvfs_fn = fixed_statvfs}});
  tree.write("/sys/class/net/eth0/statistics/rx_bytes", "2000\n");
  // The time is passed in as exactly 2 s after that sample: 2000 bytes then give 1000 per second,
  // whatever the test's own speed.
  json snapshot = take_snapshot(model, model.last_sample + 2s);

  EXPECT_EQ(snapshot["cpu"]["logical"], 3);
  EXPECT_EQ(snapshot["cpu"]["physical"], 3);
  EXPECT_EQ(snapshot["cpu"]["brand"], "Test CPU");
  // Available above total and swap free above swap total never wrap.
  EXPECT_EQ(snapshot["memory"],
            (json{{"total", 102400}, {"used", 0}, {"available", 122880}, {"swap_total", 10240}, {"swap_used", 0}}));
  // The tmpfs line of the mount table is not a listed mount; only /dev/vda is.
  ASSERT_EQ(snapshot["disks"].size(), 1u);
  EXPECT_EQ(snapshot["networks"][0]["rx_per_s"], 1000);
  // The fixture has no loadavg file, which reads as three zeros. It has no process folders either,
  // hence the 0 below.
  EXPECT_EQ(snapshot["load"], json::parse("[0, 0, 0]"));
  EXPECT_EQ(snapshot["processes"], 0);
  std::vector<std::string> keys;
  for (const auto& [key, value] : snapshot.items()) keys.push_back(key);
  // The JSON object keeps its keys sorted, so this list is both the full set and the order of
  // output.
  EXPECT_EQ(keys, (std::vector<std::string>{"cpu", "disks", "load", "memory", "networks", "os", "processes", "temps"}));
  EXPECT_EQ(snapshot.dump().find("\"cpu\":{\"brand\""), 1u);  // keys in byte order

  tree.remove("/proc/cpuinfo");
  // The cores are counted anew for each snapshot. With no processor blocks to count, the figure is
  // null and not 0.
  EXPECT_EQ(take_snapshot(model, model.last_sample + 1s)["cpu"]["physical"], nullptr);
}

}  // namespace
}  // namespace orvel::sysmon
