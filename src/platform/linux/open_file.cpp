// Files opened for positioned reads (pread), so one open file can serve readers that
// jump around in it, such as the cover-art walkers, without a shared file position.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.hpp"
#include "platform/linux/sys.hpp"

namespace kelvaro {
namespace {

class LinuxOpenFile final : public OpenFile {
 public:
  explicit LinuxOpenFile(sys::Fd fd) : fd_(std::move(fd)) {}

  std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> into) override {
    size_t have = 0;
    while (have < into.size()) {
      ssize_t n = ::pread(fd_.get(), into.data() + have, into.size() - have, off_t(offset + have));
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (n == 0) break;
      have += size_t(n);
    }
    return have;
  }

  std::optional<uint64_t> size() override {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) return std::nullopt;
    return uint64_t(st.st_size);
  }

 private:
  sys::Fd fd_;
};

}  // namespace

Result<std::unique_ptr<OpenFile>> HostPlatform::openRead(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail(sys::errorText(EINVAL));
  // Non-blocking, so that a fifo can't hold the caller in open(); only plain files are
  // served, as a device or fifo has no size to tell and may never end.
  sys::Fd fd(sys::atPath(path, [](int at, const char* name) {
    return ::openat(at, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  }));
  if (!fd.valid()) return fail(sys::errorText(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(sys::errorText(errno));
  if (S_ISDIR(st.st_mode)) return fail(sys::errorText(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(sys::errorText(EINVAL));
  return std::unique_ptr<OpenFile>(std::make_unique<LinuxOpenFile>(std::move(fd)));
}

}  // namespace kelvaro
