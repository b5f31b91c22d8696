// Hashing stretches of a file with SHA-256, for the duplicate search. Reads go in
// large blocks with pread, so each stretch costs one seek-free call per megabyte.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/host.hpp"
#include "platform/linux/sys.hpp"

namespace kelvaro {
namespace {

constexpr size_t kBlock = 1 << 20;

struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

Result<Sha256> HostPlatform::hashFile(const std::string& path, const std::vector<ByteRange>& ranges) {
  if (path.find('\0') != std::string::npos) return fail(sys::errorText(EINVAL));
  sys::Fd fd(sys::atPath(path, [&](int at, const char* name) { return ::openat(at, name, O_RDONLY | O_CLOEXEC); }));
  if (!fd.valid()) return fail(sys::errorText(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(sys::errorText(errno));
  if (!S_ISREG(st.st_mode)) return fail(sys::errorText(EINVAL));

  bool whole = false;
  for (const ByteRange& r : ranges) whole |= r.length < 0 || r.length > int64_t(kBlock);
  if (whole) (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return fail("hashing is unavailable");

  // Thread-local: three workers hash at once and each reuses its own block.
  thread_local std::unique_ptr<char[]> buf;
  if (!buf) buf = std::make_unique<char[]>(kBlock);

  for (const ByteRange& r : ranges) {
    int64_t pos = r.offset;
    if (pos < 0) {
      pos += int64_t(st.st_size);
      if (pos < 0) return fail(sys::errorText(EINVAL));  // the file is shorter than the stretch
    }
    int64_t left = r.length;  // negative: up to the end
    while (left != 0) {
      size_t want = left < 0 ? kBlock : size_t(std::min<int64_t>(left, int64_t(kBlock)));
      ssize_t n = ::pread(fd.get(), buf.get(), want, off_t(pos));
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(sys::errorText(errno));
      }
      if (n == 0) {
        if (left < 0) break;
        return fail("the file ended early");
      }
      if (EVP_DigestUpdate(ctx.get(), buf.get(), size_t(n)) != 1) return fail("hashing failed");
      pos += n;
      if (left > 0) left -= n;
    }
  }
  Sha256 out{};
  unsigned len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != out.size()) return fail("hashing failed");
  return out;
}

}  // namespace kelvaro
