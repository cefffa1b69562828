// The disks of the snapshot: mounted file systems that hold files of the user, with their
// kind, size, free space and whether they sit on a USB device. The members are fixed when
// the list is made.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvel/base/mount_table.h"
#include "sysmon/space_query.h"
#include "sysmon/system_root.h"

namespace orvel::sysmon {

// The mounts worth listing: no pseudo, network or read-only image file systems, nothing
// that automounts on access, and nothing under /sys, /proc or /run but /run/media.
bool is_listed_mount(const base::MountEntry& line);

enum class DiskKind { Hdd, Ssd, Unknown };

struct DiskEntry {
  DiskKind kind = DiskKind::Unknown;
  int kind_number = -1;  // the rotation flag when it is neither 0 nor 1; -1 when unreadable
  std::string device;
  std::string fs_type;
  std::string mount_point;
  uint64_t total = 0;
  uint64_t available = 0;
  bool removable = false;
  // The device of its file system at creation: a query that finds another one at the
  // mount point (the disk was unmounted) has failed. None when it was not known.
  std::optional<dev_t> file_system;
  std::unique_ptr<SpaceQuery> query;
};

// The rotation flag of the block device behind `device` (its disk's, for a partition):
// 1 rotating, 0 not, -1 when it cannot be read.
int rotation_flag(const SystemRoot& root, const std::string& device);

// Devices that /dev/disk/by-id names as USB devices, as canonical paths.
std::vector<std::string> usb_devices(const SystemRoot& root);

struct DiskListOptions {
  StatvfsFn statvfs_fn = ::statvfs;
  // How long the list waits for all file systems together at creation; a file system that
  // has not answered by then is left out.
  std::chrono::milliseconds creation_wait{800};
};

// Made from the lines of the mount table in their order; a file system whose query fails,
// times out or reports no size is left out.
std::vector<DiskEntry> make_disk_list(const SystemRoot& root, const std::vector<base::MountEntry>& mounts,
                                      const DiskListOptions& options = {});

// Asks every file system for its free space again; one that fails, does not answer by
// `wait` or is no longer mounted at its mount point keeps its previous figure.
void refresh_disk_space(const SystemRoot& root, std::vector<DiskEntry>& disks, std::chrono::milliseconds wait);

nlohmann::json disk_json(const DiskEntry& disk);

}  // namespace orvel::sysmon
