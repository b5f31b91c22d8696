// Single-path operations: status, whole-file reads and writes, folder creation. Each
// works on paths longer than PATH_MAX as well (see sys.hpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/host.hpp"
#include "platform/linux/sys.hpp"
#include "platform/paths.hpp"

namespace kelvaro {
namespace {

bool hasNul(const std::string& p) { return p.find('\0') != std::string::npos; }

int openFile(const std::string& path, int flags, mode_t mode = 0) {
  return sys::atPath(path, [&](int at, const char* name) { return ::openat(at, name, flags | O_CLOEXEC, mode); });
}

int statPath(const std::string& path, struct stat& st, bool followLinks) {
  const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
  return sys::atPath(path, [&](int at, const char* name) { return ::fstatat(at, name, &st, flags); });
}

}  // namespace

Result<PathStat> HostPlatform::stat(const std::string& path, bool followLinks) {
  if (hasNul(path)) return fail(sys::errorText(EINVAL));
  struct stat st;
  if (statPath(path, st, followLinks) != 0) return fail(sys::errorText(errno));
  PathStat s;
  s.dir = S_ISDIR(st.st_mode);
  s.regular = S_ISREG(st.st_mode);
  s.link = S_ISLNK(st.st_mode);
  s.size = s.dir ? 0 : int64_t(st.st_size);
  s.mod = st.st_mtim.tv_sec;
  return s;
}

Result<std::string> HostPlatform::readFile(const std::string& path) {
  if (hasNul(path)) return fail(sys::errorText(EINVAL));
  sys::Fd fd(openFile(path, O_RDONLY));
  if (!fd.valid()) return fail(sys::errorText(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(sys::errorText(errno));
  if (S_ISDIR(st.st_mode)) return fail(sys::errorText(EISDIR));

  // Files under /proc and /sys report size 0 and still have content: read to the end
  // whatever the size says.
  std::string out;
  out.resize(st.st_size > 0 ? size_t(st.st_size) + 1 : 4096);
  size_t have = 0;
  while (true) {
    if (have == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sys::errorText(errno));
    }
    if (n == 0) break;
    have += size_t(n);
  }
  out.resize(have);
  return out;
}

Result<> HostPlatform::writeFile(const std::string& path, std::string_view bytes, unsigned mode) {
  if (hasNul(path)) return fail(sys::errorText(EINVAL));
  // The mode applies to a file this call creates, less the process's umask, as for any
  // program; an existing file keeps its mode.
  sys::Fd fd(openFile(path, O_WRONLY | O_CREAT | O_TRUNC, mode_t(mode)));
  if (!fd.valid()) return fail(sys::errorText(errno));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sys::errorText(errno));
    }
    bytes.remove_prefix(size_t(n));
  }
  // A full disk may only show at close (network and some FUSE file systems).
  if (::close(fd.get()) != 0) {
    int err = errno;
    (void)fd.release();
    return fail(sys::errorText(err));
  }
  (void)fd.release();
  return {};
}

Result<> HostPlatform::makeDirs(const std::string& path, unsigned mode) {
  if (hasNul(path)) return fail(sys::errorText(EINVAL));
  auto isFolder = [&](const std::string& p) {
    struct stat st;
    return statPath(p, st, true) == 0 && S_ISDIR(st.st_mode);
  };
  auto mkdirPath = [&](const std::string& p) {
    return sys::atPath(p, [&](int at, const char* name) { return ::mkdirat(at, name, mode_t(mode)); });
  };

  const std::string target = path::clean(path);
  if (mkdirPath(target) == 0) return {};
  int err = errno;
  if (err == EEXIST) return isFolder(target) ? Result<>{} : fail(sys::errorText(EEXIST));
  if (err != ENOENT) return fail(sys::errorText(err));

  // Some parents are missing: find the deepest one that exists, then create downwards.
  std::vector<std::string> missing{target};
  std::string cur = target;
  while (true) {
    std::string up = path::parent(cur);
    if (up == cur) return fail(sys::errorText(ENOENT));
    if (mkdirPath(up) == 0) break;
    err = errno;
    if (err == EEXIST) {
      if (!isFolder(up)) return fail(sys::errorText(ENOTDIR));
      break;
    }
    if (err != ENOENT) return fail(sys::errorText(err));
    missing.push_back(up);
    cur = std::move(up);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Another thread or program may create the same folder at the same time.
    if (mkdirPath(*it) != 0) {
      err = errno;
      if (!(err == EEXIST && isFolder(*it))) return fail(sys::errorText(err));
    }
  }
  return {};
}

}  // namespace kelvaro
