// The drive list on Linux comes from the kernel's table of mounts. This file holds the
// part of that work that needs no system call, so that it can be tested on fixture
// texts and fuzzed: the parser of /proc/self/mountinfo, the choice of the mounts worth
// showing as drives, and the decoding of udev's escaped link names.
//
// Which mounts are drives. A desktop user thinks of a drive as a disk (or a partition,
// or a USB stick) holding a file system. So we keep mounts of local disk file systems
// that sit on a block device, and always the mount at "/" whatever it is (in a
// container that is an overlay, and it is still where the user's files live). We leave
// out everything else: kernel pseudo file systems, memory file systems, overlays,
// read-only images (squashfs, anything on a loop device), optical discs and network
// shares — scanning those is slow, misleading or endless. One device mounted in
// several places (bind mounts, btrfs subvolumes of one file system) is one drive, shown
// at its shortest mount point, so that its bytes are counted once.
//
// Nothing here includes an OS header or result.hpp, so the fuzz targets can build it
// with any compiler that has C++20.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::mountinfo {

struct DeviceNumber {
  uint32_t major = 0;
  uint32_t minor = 0;
  friend bool operator==(const DeviceNumber&, const DeviceNumber&) = default;
};

// One line of the table.
struct Mount {
  int64_t id = 0;
  int64_t parent = 0;
  DeviceNumber device;     // st_dev of files on this mount (anonymous, major 0, for btrfs, zfs, overlay…)
  std::string root;        // the folder of the file system that is mounted here
  std::string mountPoint;  // escapes decoded
  std::string fsType;      // "ext4", "fuse.sshfs"…
  std::string source;      // "/dev/sda1", "rpool/home", "server:/export"…
};

// Parses the text of /proc/<pid>/mountinfo. Lines that do not have the expected shape
// are skipped; the rest keep their order.
std::vector<Mount> parse(std::string_view text);

// Decodes the kernel's octal escapes ("\040" for a space); other bytes pass unchanged.
std::string decodeOctal(std::string_view field);

// Decodes udev's "\xHH" escapes, used in the names below /dev/disk/by-label.
std::string decodeUdev(std::string_view name);

// What the selection asks the system, one mount at a time.
struct Probe {
  // The device number of the block device node that a mount's source names (an
  // absolute path), nullopt when it names none. Asked only for mounts whose own device
  // number does not already say it (btrfs and others report an anonymous device).
  std::function<std::optional<DeviceNumber>(const std::string& source)> sourceDevice;
  // The mount point is a folder. Containers bind single files from the host's disk
  // (/etc/hosts, /etc/resolv.conf); such a mount is never a drive.
  std::function<bool(const std::string& mountPoint)> isFolder;
};

// A mount chosen as a drive.
struct Chosen {
  std::string mountPoint;
  // The block device behind it, to look up its label and whether it is removable;
  // {0,0} when there is none (an overlay root, a zfs dataset).
  DeviceNumber blockDevice;
};

// Keeps the mounts that are drives, one per device, ordered by mount point with "/"
// first.
std::vector<Chosen> choose(const std::vector<Mount>& mounts, const Probe& probe);

// A local disk file system type worth scanning.
bool isDiskFileSystem(std::string_view fsType);

// The mount point lies below the folders where desktops mount removable media.
bool isUnderMediaFolder(std::string_view mountPoint);

}  // namespace kelvaro::mountinfo
