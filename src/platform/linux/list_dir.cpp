// Folder listing, the scanner's only access to the disk: once per folder of the tree,
// from all its workers at once, so it costs one getdents64 per 64 KiB of names and one
// status call per entry, plus one for the folder itself when it has subfolders.
//
// The status call is statx asking for type, size and time only. It costs the same as
// fstatat (measured on 10,000 files: equal within the noise, both bound by the system
// call), and it
// also says whether an entry is the root of a mount, which catches a bind mount of the
// same file system that the device number alone would miss. Where statx is refused (old
// kernels, some container filters) we fall back to fstatat for the rest of the run.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/host.hpp"
#include "platform/linux/sys.hpp"

namespace kelvaro {
namespace {

constexpr size_t kDentsBuffer = 64 * 1024;
// Folders at least this wide have their entries' status read by several threads.
constexpr size_t kParallelFrom = 4096;

std::atomic<bool> statxRefused{false};

bool isDotOrDotDot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

bool isNeitherFolderNorFile(mode_t mode) { return !S_ISDIR(mode) && !S_ISREG(mode); }

// The listed folder's device, read only once a subfolder needs comparing with it:
// most folders of a tree have no subfolders, and this saves them a system call.
class FolderDevice {
 public:
  explicit FolderDevice(int fd) : fd_(fd) {}
  bool differs(dev_t dev) {
    if (!known_) {
      struct stat st;
      // Should the folder's own status fail, nothing is taken for a mount point.
      dev_ = ::fstat(fd_, &st) == 0 ? st.st_dev : dev;
      known_ = true;
    }
    return dev != dev_;
  }
  // Reads the device now, so that copies can be handed to other threads.
  void load() {
    if (known_) return;
    struct stat st;
    known_ = ::fstat(fd_, &st) == 0;
    dev_ = st.st_dev;
  }

 private:
  int fd_;
  bool known_ = false;
  dev_t dev_ = 0;
};

// Fills the entry from one status call. Returns 0 or the errno value.
int statEntry(int dirfd, const char* name, FolderDevice& folder, Entry& e) {
  if (!statxRefused.load(std::memory_order_relaxed)) {
    struct statx sx;
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) == 0) {
      const mode_t mode = sx.stx_mode;
      e.Dir = S_ISDIR(mode);
      e.Size = e.Dir ? 0 : int64_t(sx.stx_size);
      e.Mod = sx.stx_mtime.tv_sec;
      const bool mountRoot =
          (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
      e.Skip = S_ISLNK(mode) || isNeitherFolderNorFile(mode) ||
               (e.Dir && (mountRoot || folder.differs(makedev(sx.stx_dev_major, sx.stx_dev_minor))));
      return 0;
    }
    if (errno != ENOSYS && errno != EPERM) return errno;
    statxRefused.store(true, std::memory_order_relaxed);
  }
  struct stat st;
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) return errno;
  e.Dir = S_ISDIR(st.st_mode);
  e.Size = e.Dir ? 0 : int64_t(st.st_size);
  e.Mod = st.st_mtim.tv_sec;
  e.Skip = S_ISLNK(st.st_mode) || isNeitherFolderNorFile(st.st_mode) || (e.Dir && folder.differs(st.st_dev));
  return 0;
}

// What the folder entry itself says, for an entry whose status can't be read (a folder
// we may read but not search): its kind, and nothing about size or time.
void fromDirentType(unsigned char type, Entry& e) {
  e.Dir = type == DT_DIR;
  e.Size = 0;
  e.Mod = 0;
  e.Skip = type != DT_DIR && type != DT_REG && type != DT_UNKNOWN;
}

}  // namespace

Result<std::vector<Entry>> HostPlatform::listDir(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail(sys::errorText(EINVAL));
  sys::Fd dir(sys::atPath(path, [](int at, const char* name) {
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }));
  if (!dir.valid()) return fail(sys::errorText(errno));
  FolderDevice folder(dir.get());

  // One buffer per thread: the scanner lists from many threads, each many times.
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer = std::make_unique<char[]>(kDentsBuffer);

  // Names first, then one status call each. The status calls are the whole cost of a
  // listing; a wide folder (the tree endpoint shows folders of tens of thousands of
  // entries while the user waits) has them made by several threads.
  std::vector<Entry> out;
  std::vector<unsigned char> types;
  while (true) {
    // A failure in the middle ends the listing with what was read so far.
    ssize_t n = ::getdents64(dir.get(), buffer.get(), kDentsBuffer);
    if (n <= 0) break;
    for (ssize_t pos = 0; pos < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer.get() + pos);
      pos += d->d_reclen;
      if (isDotOrDotDot(d->d_name)) continue;
      out.emplace_back().Name = d->d_name;
      types.push_back(d->d_type);
    }
  }
  std::vector<char> gone(out.size(), 0);
  auto statRange = [&](size_t from, size_t to, FolderDevice dev) {
    for (size_t i = from; i < to; i++) {
      if (int err = statEntry(dir.get(), out[i].Name.c_str(), dev, out[i])) {
        if (err == ENOENT) gone[i] = 1;  // removed since the folder was read
        else fromDirentType(types[i], out[i]);
      }
    }
  };
  size_t threads = out.size() < kParallelFrom ? 1 : size_t(std::clamp(processorCount(), 1, 4));
  if (threads == 1) {
    statRange(0, out.size(), folder);
  } else {
    folder.load();
    std::vector<std::thread> helpers;
    size_t chunk = (out.size() + threads - 1) / threads;
    for (size_t t = 1; t < threads; t++)
      helpers.emplace_back(statRange, std::min(out.size(), t * chunk), std::min(out.size(), (t + 1) * chunk), folder);
    statRange(0, chunk, folder);
    for (auto& h : helpers) h.join();
  }
  if (std::find(gone.begin(), gone.end(), 1) != gone.end()) {
    size_t k = 0;
    for (size_t i = 0; i < out.size(); i++)
      if (!gone[i]) out[k++] = std::move(out[i]);
    out.resize(k);
  }
  return out;
}

}  // namespace kelvaro
