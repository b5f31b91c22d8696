// Small pieces shared by the Linux backend's files: an owned file descriptor, the text
// of an errno value, and the way round paths too long for a single system call.
//
// Long paths. The kernel refuses a path of PATH_MAX bytes or more (ENAMETOOLONG), but
// a tree can be deeper than that, and the scanner must list it all. When a call fails
// that way, we walk to the parent folder one element at a time with openat (O_PATH,
// which needs only search permission, as a normal lookup does) and make the same call
// relative to it. Every descriptor opened on the way is closed on every way out.
#pragma once

#include <cerrno>
#include <string>
#include <utility>

namespace kelvaro::sys {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1);
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// The system's message for an errno value.
std::string errorText(int err);

// The folder holding a path's last element, opened for use with the *at calls, and
// that element. `dir` is AT_FDCWD (not owned) for a relative path of one element.
struct ParentRef {
  Fd owned;
  int dir = -1;
  std::string name;
};

// Opens the parent of `path` one element at a time. Returns 0 or the errno value.
int openParent(const std::string& path, ParentRef& out);

// Runs call(dirfd, name) on the whole path relative to the current folder, and again
// relative to the parent folder opened element by element when the path is too long.
// Returns what the call returns, with errno as the call left it.
template <class Call>
auto atPath(const std::string& path, Call&& call) -> decltype(call(0, "")) {
  constexpr int kCwd = -100;  // AT_FDCWD, without pulling fcntl.h into every user
  auto r = call(kCwd, path.c_str());
  if (r < 0 && errno == ENAMETOOLONG) {
    ParentRef p;
    if (int err = openParent(path, p)) {
      errno = err;
      return r;
    }
    r = call(p.dir, p.name.c_str());
    int saved = errno;
    p.owned.reset();
    errno = saved;
  }
  return r;
}

}  // namespace kelvaro::sys
