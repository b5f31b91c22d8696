/*
 * Implements the file-system helpers with std::filesystem and POSIX calls. TempDir makes a unique
 * folder with mkdtemp and, on destruction, first restores permissions and then removes the whole
 * tree. The writers create any missing parent folders before writing. AsPlainUser switches the
 * calling thread's DAC capabilities off and back on through raw capget and capset system calls.
 */
#include "testkit.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testkit {

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "kelvaro-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer. On failure an
  // exception is thrown and path_ stays empty.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything removable again (tests chmod folders to 000).
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The error_code overloads keep the destructor from throwing. Symlinked folders are skipped
    // because chmod would act on the link's target.
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

void makeDirs(const std::string& path) { fs::create_directories(path); }

void writeFile(const std::string& path, std::string_view content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(content.data(), std::streamsize(content.size()));
  if (!f) throw std::runtime_error("write failed: " + path);
}

void writeSparse(const std::string& path, int64_t size) {
  fs::create_directories(fs::path(path).parent_path());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // ftruncate on the freshly truncated file extends it to `size` without writing any data, leaving
  // a hole.
  if (fd < 0 || ftruncate(fd, size) != 0) throw std::runtime_error("sparse failed: " + path);
  close(fd);
}

void setMod(const std::string& path, int64_t secs) {
  struct timespec ts[2] = {{secs, 0}, {secs, 0}};
  // Access and modification times are both set to `secs`. AT_SYMLINK_NOFOLLOW makes a symlink get
  // its own times rather than its target's.
  if (utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0) throw std::runtime_error("utimensat failed");
}

namespace {
bool setDacCaps(bool on) {
  // Version 3 of the interface takes two data structs, one for each 32-bit half of the capability
  // set, and pid 0 means the calling thread. Both capabilities used here are below 32, so only
  // data[0] is changed.
  __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &hdr, data) != 0) return false;
  const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  // Turning them on only raises those capabilities that are still in the permitted set.
  if (on) data[0].effective |= (data[0].permitted & mask);
  else data[0].effective &= ~mask;
  return syscall(SYS_capset, &hdr, data) == 0;
}
}  // namespace

AsPlainUser::AsPlainUser() {
  // dropped_ is set only when running as root and capset succeeded, so the destructor restores
  // only what this object actually removed.
  if (geteuid() == 0) dropped_ = setDacCaps(false);
}
AsPlainUser::~AsPlainUser() {
  if (dropped_) setDacCaps(true);
}

}  // namespace testkit
