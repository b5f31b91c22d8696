// The drive list: the kernel's mount table, narrowed to the mounts that are drives by
// the pure rules in mountinfo.cpp, each then measured (statvfs), named (its file system
// label, as udev publishes it under /dev/disk/by-label) and classed as removable or not
// (the kernel's flag for the disk, or a mount under the desktop's media folders).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <map>

#include "platform/host.hpp"
#include "platform/linux/mountinfo.hpp"
#include "platform/linux/sys.hpp"

namespace kelvaro {
namespace {

using mountinfo::DeviceNumber;

bool isDotOrDotDot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

std::optional<DeviceNumber> blockDeviceAt(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
  return DeviceNumber{major(st.st_rdev), minor(st.st_rdev)};
}

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string deviceName(DeviceNumber d) { return std::to_string(d.major) + ":" + std::to_string(d.minor); }

// Each link in /dev/disk/by-label points at a device node; its name is the label with
// udev's escapes.
std::map<std::pair<uint32_t, uint32_t>, std::string> readLabels() {
  std::map<std::pair<uint32_t, uint32_t>, std::string> out;
  const std::string folder = "/dev/disk/by-label";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  while (const struct dirent* d = ::readdir(dir)) {
    if (isDotOrDotDot(d->d_name)) continue;
    if (auto dev = blockDeviceAt(folder + "/" + d->d_name))
      out.emplace(std::make_pair(dev->major, dev->minor), mountinfo::decodeUdev(d->d_name));
  }
  ::closedir(dir);
  return out;
}

// The first bytes of a small sysfs file.
std::string readSmall(const std::string& path) {
  sys::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return {};
  char buf[64];
  ssize_t n = ::read(fd.get(), buf, sizeof buf);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

bool readFlag(const std::string& path) { return readSmall(path).starts_with('1'); }

// The kernel marks removable media on the disk, not on its partitions; a mapped device
// (an encrypted USB stick) takes it from the disks below it.
bool sysRemovable(DeviceNumber d, int depth = 0) {
  if (d.major == 0 || depth > 4) return false;
  const std::string base = "/sys/dev/block/" + deviceName(d);
  if (readFlag(base + "/removable")) return true;
  struct stat st;
  if (::stat((base + "/partition").c_str(), &st) == 0 && readFlag(base + "/../removable")) return true;

  DIR* slaves = ::opendir((base + "/slaves").c_str());
  if (!slaves) return false;
  bool removable = false;
  while (const struct dirent* s = ::readdir(slaves)) {
    if (isDotOrDotDot(s->d_name)) continue;
    std::string dev = readSmall(base + "/slaves/" + s->d_name + "/dev");
    unsigned maj = 0, min = 0;
    if (std::sscanf(dev.c_str(), "%u:%u", &maj, &min) == 2 && sysRemovable(DeviceNumber{maj, min}, depth + 1)) {
      removable = true;
      break;
    }
  }
  ::closedir(slaves);
  return removable;
}

int64_t bytes(uint64_t blocks, uint64_t blockSize) {
  constexpr uint64_t kMax = uint64_t(std::numeric_limits<int64_t>::max());
  if (blockSize != 0 && blocks > kMax / blockSize) return int64_t(kMax);
  return int64_t(blocks * blockSize);
}

}  // namespace

std::vector<Drive> HostPlatform::drives() {
  std::vector<Drive> out;
  auto table = HostPlatform::readFile("/proc/self/mountinfo");
  if (!table) return out;

  mountinfo::Probe probe{blockDeviceAt, isFolder};
  auto chosen = mountinfo::choose(mountinfo::parse(*table), probe);
  std::optional<std::map<std::pair<uint32_t, uint32_t>, std::string>> labels;

  for (const auto& c : chosen) {
    struct statvfs vfs;
    if (::statvfs(c.mountPoint.c_str(), &vfs) != 0) continue;
    Drive d;
    d.Root = c.mountPoint;
    d.Total = bytes(vfs.f_blocks, vfs.f_frsize);
    d.Free = bytes(vfs.f_bfree, vfs.f_frsize);
    if (d.Total == 0) continue;  // a card reader without a card
    if (c.blockDevice.major != 0) {
      if (!labels) labels = readLabels();
      if (auto it = labels->find({c.blockDevice.major, c.blockDevice.minor}); it != labels->end()) d.Label = it->second;
    }
    d.Removable = mountinfo::isUnderMediaFolder(c.mountPoint) || sysRemovable(c.blockDevice);
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace kelvaro
