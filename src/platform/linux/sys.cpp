/*
 * Implements the owned descriptor's close-and-replace, the errno message, and the parent walk that
 * atPath falls back on for paths too long for one call.
 */
#include "platform/linux/sys.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>
#include <system_error>
#include <vector>

namespace kelvaro::sys {

// atPath in the header passes the literal -100 for the current folder, so this check keeps that
// literal equal to AT_FDCWD.
static_assert(AT_FDCWD == -100);

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string errorText(int err) { return std::generic_category().message(err); }

int openParent(const std::string& path, ParentRef& out) {
  std::vector<std::string_view> elems;
  std::string_view p = path;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') i++;
    size_t start = i;
    while (i < p.size() && p[i] != '/') i++;
    if (i > start) elems.push_back(p.substr(start, i - start));
  }
  // An empty path or one made only of separators, such as "/", has no last element to return, so
  // ENOENT.
  if (elems.empty()) return ENOENT;

  Fd cur;
  int dir = AT_FDCWD;
  if (!p.empty() && p[0] == '/') {
    cur.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!cur.valid()) return errno;
    dir = cur.get();
  }
  std::string name;
  for (size_t k = 0; k + 1 < elems.size(); k++) {
    name.assign(elems[k]);
    int next = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) return errno;  // `cur` closes what was open
    cur.reset(next);
    dir = next;
  }
  // Ownership of the last opened folder moves to out; for a relative path of one element cur stays
  // empty and dir stays AT_FDCWD.
  out.owned = std::move(cur);
  out.dir = dir;
  out.name.assign(elems.back());
  return 0;
}

}  // namespace kelvaro::sys
