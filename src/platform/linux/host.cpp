// The environment-facing operations of the Linux backend, and the backend itself.
#include <sched.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host.hpp"
#include "platform/linux/user_dirs.hpp"
#include "platform/paths.hpp"

namespace kelvaro {

std::optional<std::string> HostPlatform::env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string HostPlatform::tempDir() {
  auto v = env("TMPDIR");
  return v && !v->empty() ? *v : std::string("/tmp");
}

int HostPlatform::processorCount() {
  // The affinity mask, not the machine's count: a process confined to two processors
  // (taskset, a container's cpuset) must not start workers for sixty-four.
  for (int cpus = 1024; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int rc = sched_getaffinity(0, size, set);
    const int err = errno;
    const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (rc == 0) return count > 0 ? count : 1;
    if (err != EINVAL) break;  // EINVAL: the mask is larger than `cpus`
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? int(online) : 1;
}

std::string HostPlatform::knownFolder(KnownFolderId id, std::string_view fallback) {
  const std::string home = env("HOME").value_or("");
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
  std::string config;
  if (auto x = env("XDG_CONFIG_HOME"); x && !x->empty() && (*x)[0] == '/') config = *x;
  else if (!home.empty()) config = path::join(home, ".config");

  if (!config.empty()) {
    if (auto text = readFile(path::join(config, "user-dirs.dirs"))) {
      auto dirs = userdirs::parseUserDirs(*text, home);
      const std::string& found = id == KnownFolderId::Downloads ? dirs.download : dirs.documents;
      if (!found.empty()) return found;
    }
  }
  if (home.empty()) return std::string(fallback);
  return path::join(home, fallback);
}

std::unique_ptr<Platform> hostPlatform() { return std::make_unique<HostPlatform>(); }

}  // namespace kelvaro
