/*
 * Raises the soft limit on open descriptors to the hard limit, without reporting any failure.
 */
#include <sys/resource.h>

#include "platform/host.hpp"

namespace kelvaro {

void HostPlatform::raiseFileLimit() {
  struct rlimit r {};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= r.rlim_max) return;
  r.rlim_cur = r.rlim_max;
  setrlimit(RLIMIT_NOFILE, &r);
}

}  // namespace kelvaro
