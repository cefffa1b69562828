/*
 * Builds the disk list from the mount table and later renews its free space. make_disk_list()
 * filters the mounts, starts a space query for each one left, then collects the answers and adds
 * the drive kind from sysfs and the USB mark. Each entry owns its query, which
 * refresh_disk_space() starts again, so an entry without one must not be passed to it. Files are
 * looked up under the SystemRoot, while the entries keep the mount table's paths.
 */
#include "sysmon/disk_list.h"

#include <algorithm>
#include <array>

#include "orvel/base/text.h"
#include "orvel/base/utf8.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {
namespace {

constexpr std::array<std::string_view, 15> kSkippedTypes = {
    "rootfs",
    "sysfs",
    "proc",
    "devtmpfs",
    "cgroup",
    "cgroup2",
    "pstore",
    "squashfs",
    "rpc_pipefs",
    "iso9660",
    "tmpfs",
    "cifs",
    "nfs",
    "nfs4",
    // Querying an automount point mounts what it stands for.
    "autofs",
};

std::string base_name(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<int> read_flag(const SystemRoot& root, const std::string& block) {
  auto text = read_small(root.path("/sys/block/" + block + "/queue/rotational"), 64);
  if (!text) return std::nullopt;
  auto value = parse_i64(base::trim_ascii_blanks(*text));
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace

bool is_listed_mount(const base::MountEntry& line) {
  if (std::find(kSkippedTypes.begin(), kSkippedTypes.end(), line.fs_type) != kSkippedTypes.end()) return false;
  const std::string& mount = line.mount_point;
  if (mount.starts_with("/sys") || mount.starts_with("/proc")) return false;
  if (mount.starts_with("/run") && !mount.starts_with("/run/media")) return false;
  if (line.device.starts_with("sunrpc")) return false;
  return true;
}

int rotation_flag(const SystemRoot& root, const std::string& device) {
  // /dev/mapper/name and /dev/disk/by-uuid/... are links to the kernel's name.
  std::string canonical = device;
  // Follows links inside the root, then takes the root's prefix off again; if that fails, the name
  // as given is used. /dev/mapper/home linked to /dev/dm-0 gives dm-0.
  if (device.starts_with('/'))
    if (auto resolved = canonical_path(root.path(device)))
      if (auto inside = root.strip(*resolved)) canonical = *inside;
  std::string name = base_name(canonical);
  // These names would turn the sysfs path below into the block folder itself or its parent.
  if (name.empty() || name == "." || name == "..") return -1;
  // Whole disks answer directly. For sda1 there is no /sys/block/sda1, so the search below finds
  // /sys/block/sda/sda1/partition and reads the flag of sda.
  if (auto flag = read_flag(root, name)) return *flag;
  // A partition: its folder sits in its disk's folder.
  if (auto disks = list_dir(root.path("/sys/block")))
    for (const auto& disk : *disks)
      if (can_stat(root.path("/sys/block/" + disk.name + "/" + name + "/partition")))
        return read_flag(root, disk.name).value_or(-1);
  return -1;
}

std::vector<std::string> usb_devices(const SystemRoot& root) {
  std::vector<std::string> devices;
  auto entries = list_dir(root.path("/dev/disk/by-id"));
  if (!entries) return devices;
  for (const auto& entry : *entries) {
    // udev names its links for USB storage this way, partitions included, so the targets can be
    // compared with mounted devices such as /dev/sdb1.
    if (!entry.name.starts_with("usb-")) continue;
    if (auto target = canonical_path(root.path("/dev/disk/by-id/" + entry.name)))
      if (auto inside = root.strip(*target)) devices.push_back(*inside);
  }
  return devices;
}

std::vector<DiskEntry> make_disk_list(const SystemRoot& root, const std::vector<base::MountEntry>& mounts,
                                      const DiskListOptions& options) {
  std::vector<DiskEntry> candidates;
  for (const base::MountEntry& line : mounts) {
    if (!is_listed_mount(line)) continue;
    DiskEntry disk;
    disk.device = line.device;
    disk.fs_type = line.fs_type;
    disk.mount_point = line.mount_point;
    disk.query = std::make_unique<SpaceQuery>(options.statvfs_fn);
    // Started here and awaited only in the second loop, so hung file systems share one wait: three
    // of them cost 800 ms by default, not 2400.
    disk.query->start(root.path(line.mount_point));
    candidates.push_back(std::move(disk));
  }
  // All queries run side by side, under one deadline.
  const auto deadline = SpaceQuery::Clock::now() + options.creation_wait;
  const auto usb = usb_devices(root);
  std::vector<DiskEntry> disks;
  for (DiskEntry& disk : candidates) {
    auto space = disk.query->wait_until(deadline);
    if (!space || space->total == 0) continue;
    disk.total = space->total;
    disk.available = space->available;
    disk.file_system = space->device;
    int flag = rotation_flag(root, disk.device);
    disk.kind = flag == 1 ? DiskKind::Hdd : flag == 0 ? DiskKind::Ssd : DiskKind::Unknown;
    // Kept beside the kind because disk_json() prints it when the kind is unknown.
    disk.kind_number = flag;
    disk.removable = std::find(usb.begin(), usb.end(), disk.device) != usb.end();
    disks.push_back(std::move(disk));
  }
  return disks;
}

void refresh_disk_space(const SystemRoot& root, std::vector<DiskEntry>& disks, std::chrono::milliseconds wait) {
  for (DiskEntry& disk : disks) disk.query->start(root.path(disk.mount_point));
  const auto deadline = SpaceQuery::Clock::now() + wait;
  // The total stays as it was. When the file system was known at creation, an answer from another
  // device is ignored, so an unmounted disk does not take on the free space of the folder beneath
  // it.
  for (DiskEntry& disk : disks)
    if (auto space = disk.query->wait_until(deadline))
      if (!disk.file_system || space->device == disk.file_system) disk.available = space->available;
}

nlohmann::json disk_json(const DiskEntry& disk) {
  std::string kind = disk.kind == DiskKind::Hdd   ? "HDD"
                     : disk.kind == DiskKind::Ssd ? "SSD"
                                                  : "Unknown(" + std::to_string(disk.kind_number) + ")";
  // Linux paths may hold bytes that are not UTF-8, which JSON text must be, so the names are
  // converted here.
  return {
      {"name", base::lossy_utf8(disk.device)},
      {"mount", base::lossy_utf8(disk.mount_point)},
      {"fs", base::lossy_utf8(disk.fs_type)},
      {"kind", kind},
      {"total", disk.total},
      {"free", disk.available},
      {"removable", disk.removable},
  };
}

}  // namespace orvel::sysmon
