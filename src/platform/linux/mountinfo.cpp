#include "platform/linux/mountinfo.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <tuple>
#include <set>

namespace kelvaro::mountinfo {
namespace {

// A line reads
//   36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue
// with any number of optional fields (master:1 …) ended by a lone "-". Fields are
// separated by exactly one space: the kernel escapes spaces inside them, and an empty
// source shows up as two spaces in a row, which must not shift the fields after it.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t sp = line.find(' ', start);
    if (sp == std::string_view::npos) {
      out.push_back(line.substr(start));
      return out;
    }
    out.push_back(line.substr(start, sp - start));
    start = sp + 1;
  }
}

template <class T>
std::optional<T> parseNumber(std::string_view s) {
  if (s.empty() || s.size() > 20) return std::nullopt;
  T v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    T d = T(c - '0');
    if (v > (std::numeric_limits<T>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<DeviceNumber> parseDevice(std::string_view s) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto major = parseNumber<uint32_t>(s.substr(0, colon));
  auto minor = parseNumber<uint32_t>(s.substr(colon + 1));
  if (!major || !minor) return std::nullopt;
  return DeviceNumber{*major, *minor};
}

std::optional<Mount> parseLine(std::string_view line) {
  auto f = splitFields(line);
  // id, parent, device, root, mount point, options, then "-", type and source.
  if (f.size() < 8) return std::nullopt;
  size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") dash++;
  if (dash + 1 >= f.size()) return std::nullopt;

  Mount m;
  auto id = parseNumber<int64_t>(f[0]);
  auto parent = parseNumber<int64_t>(f[1]);
  auto device = parseDevice(f[2]);
  if (!id || !parent || !device) return std::nullopt;
  m.id = *id;
  m.parent = *parent;
  m.device = *device;
  m.root = decodeOctal(f[3]);
  m.mountPoint = decodeOctal(f[4]);
  m.fsType = decodeOctal(f[dash + 1]);
  if (dash + 2 < f.size()) m.source = decodeOctal(f[dash + 2]);
  if (m.root.empty() || m.mountPoint.empty() || m.fsType.empty()) return std::nullopt;
  return m;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool isLoop(DeviceNumber d) { return d.major == 7; }

// Shorter first, so that of several mounts of one device the shortest mount point wins;
// equal lengths in byte order, so that the choice does not depend on the table's order.
bool shorter(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

std::string decodeOctal(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); i++) {
    // Three octal digits; the kernel never writes more than \377.
    if (field[i] == '\\' && field.size() - i >= 4 && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      out.push_back(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

std::string decodeUdev(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); i++) {
    if (name[i] == '\\' && name.size() - i >= 4 && name[i + 1] == 'x' && hexValue(name[i + 2]) >= 0 &&
        hexValue(name[i + 3]) >= 0) {
      out.push_back(char(hexValue(name[i + 2]) * 16 + hexValue(name[i + 3])));
      i += 3;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

std::vector<Mount> parse(std::string_view text) {
  std::vector<Mount> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    if (auto m = parseLine(text.substr(start, nl - start))) out.push_back(std::move(*m));
    start = nl + 1;
  }
  return out;
}

bool isDiskFileSystem(std::string_view fsType) {
  static constexpr std::array<std::string_view, 20> kTypes = {
      "ext2",  "ext3",    "ext4",    "xfs", "btrfs", "f2fs",     "jfs",      "vfat",   "exfat", "ntfs",
      "ntfs3", "fuseblk", "hfsplus", "hfs", "zfs",   "bcachefs", "reiserfs", "nilfs2", "msdos", "apfs"};
  return std::find(kTypes.begin(), kTypes.end(), fsType) != kTypes.end();
}

bool isUnderMediaFolder(std::string_view mountPoint) {
  return startsWith(mountPoint, "/media/") || startsWith(mountPoint, "/run/media/");
}

std::vector<Chosen> choose(const std::vector<Mount>& mounts, const Probe& probe) {
  // A mount made over the same mount point as another hides it: only the top one is
  // what the user sees there. (The root of a namespace may name itself as parent.)
  std::set<std::pair<int64_t, std::string_view>> covering;  // (parent id, mount point)
  for (const Mount& m : mounts)
    if (m.id != m.parent) covering.insert({m.parent, m.mountPoint});
  // Should the table still hold two mounts at one point without saying which covers
  // the other, the later one was mounted later and is the one in view.
  std::map<std::string_view, size_t> lastAt;
  for (size_t i = 0; i < mounts.size(); i++) lastAt[mounts[i].mountPoint] = i;

  // One drive per file system: the table's device number is the file system's, shared
  // by all its bind mounts. btrfs subvolumes share it too, but each one mounted on its
  // own (/ and /home from one pool) is a separate tree that a listing of the other
  // never enters, so each gets a drive.
  std::map<std::tuple<uint32_t, uint32_t, std::string_view>, Chosen> byDevice;

  for (size_t i = 0; i < mounts.size(); i++) {
    const Mount& m = mounts[i];
    if (m.mountPoint.empty() || m.mountPoint[0] != '/') continue;
    if (covering.count({m.id, m.mountPoint}) || lastAt[m.mountPoint] != i) continue;

    const bool isRoot = m.mountPoint == "/";
    DeviceNumber block;
    if (!isRoot) {
      if (!isDiskFileSystem(m.fsType) || isLoop(m.device)) continue;
      if (m.device.major != 0) {
        block = m.device;
      } else if (m.fsType == "zfs") {
        // A dataset of a pool; its source names no device node.
      } else if (m.source.empty() || m.source[0] != '/') {
        continue;
      } else if (auto d = probe.sourceDevice ? probe.sourceDevice(m.source) : std::nullopt) {
        if (isLoop(*d)) continue;
        block = *d;
      } else if (!startsWith(m.source, "/dev/") || startsWith(m.source, "/dev/loop")) {
        // Only a node that is not visible from here (in a container) is taken on the
        // kernel's word.
        continue;
      }
      if (probe.isFolder && !probe.isFolder(m.mountPoint)) continue;
    } else if (m.device.major != 0) {
      block = m.device;
    } else if (!m.source.empty() && m.source[0] == '/' && probe.sourceDevice) {
      if (auto d = probe.sourceDevice(m.source)) block = *d;
    }

    auto key = std::make_tuple(m.device.major, m.device.minor,
                               m.fsType == "btrfs" ? std::string_view(m.root) : std::string_view());
    auto it = byDevice.find(key);
    if (it == byDevice.end()) {
      byDevice.emplace(key, Chosen{m.mountPoint, block});
    } else if (shorter(m.mountPoint, it->second.mountPoint)) {
      it->second = Chosen{m.mountPoint, block};
    }
  }

  std::vector<Chosen> out;
  out.reserve(byDevice.size());
  for (auto& [key, c] : byDevice) out.push_back(std::move(c));
  std::sort(out.begin(), out.end(), [](const Chosen& a, const Chosen& b) {
    bool ra = a.mountPoint == "/", rb = b.mountPoint == "/";
    if (ra != rb) return ra;
    return a.mountPoint < b.mountPoint;
  });
  return out;
}

}  // namespace kelvaro::mountinfo
