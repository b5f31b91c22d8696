// The floor for the scan benchmark: the least a parallel walker must do to count the
// files and bytes under a folder the way the scanner does. Workers share a LIFO stack
// of folder paths; each folder is opened, read with raw getdents64 and every entry
// stat'ed with fstatat(AT_SYMLINK_NOFOLLOW). Links are never followed, folders on
// another device (mount points) are not entered, special files are not counted.
//
//   bare_walk [-t THREADS] ROOT
//
// Prints files, folders, bytes, errors, threads and seconds, one "key value" a line.

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

struct Work {
  std::mutex mu;
  std::condition_variable wake;
  std::vector<std::string> stack;
  long pending = 0;  // folders pushed and not yet finished
};

struct alignas(64) Totals {  // one cache line per worker
  int64_t files = 0, folders = 0, bytes = 0, errors = 0;
};

// Same rule as the scanner: twice the processors this process may run on, 4 to 16.
int defaultThreads() {
  cpu_set_t set;
  int n = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = std::max(1, CPU_COUNT(&set));
  return std::clamp(2 * n, 4, 16);
}

void worker(Work& w, Totals& t) {
  alignas(8) static thread_local char buf[64 * 1024];
  std::vector<std::string> found;
  for (;;) {
    std::string dir;
    {
      std::unique_lock lock(w.mu);
      w.wake.wait(lock, [&] { return !w.stack.empty() || w.pending == 0; });
      if (w.stack.empty()) return;
      dir = std::move(w.stack.back());
      w.stack.pop_back();
    }
    found.clear();
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat self;
    if (fd < 0 || fstat(fd, &self) != 0) {
      t.errors++;
    } else {
      t.folders++;
      const bool slash = !dir.empty() && dir.back() == '/';
      for (;;) {
        long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0) break;  // end, or a failure mid-listing: keep what was read
        for (long off = 0; off < n;) {
          auto* e = reinterpret_cast<LinuxDirent64*>(buf + off);
          off += e->d_reclen;
          const char* name = e->d_name;
          if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
          struct stat st;
          if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
          if (S_ISREG(st.st_mode)) {
            t.files++;
            t.bytes += st.st_size;
          } else if (S_ISDIR(st.st_mode) && st.st_dev == self.st_dev) {
            std::string sub = dir;
            if (!slash) sub += '/';
            sub += name;
            found.push_back(std::move(sub));
          }
        }
      }
    }
    if (fd >= 0) close(fd);
    std::lock_guard lock(w.mu);
    for (auto& s : found) w.stack.push_back(std::move(s));
    w.pending += long(found.size()) - 1;
    if (w.pending == 0 || found.size() > 1)
      w.wake.notify_all();
    else if (found.size() == 1)
      w.wake.notify_one();
  }
}

}  // namespace

int main(int argc, char** argv) {
  int threads = defaultThreads();
  int a = 1;
  if (argc > 2 && !strcmp(argv[1], "-t")) {
    threads = std::max(1, atoi(argv[2]));
    a = 3;
  }
  if (argc != a + 1) {
    fprintf(stderr, "usage: bare_walk [-t THREADS] ROOT\n");
    return 2;
  }
  auto t0 = std::chrono::steady_clock::now();
  Work w;
  w.stack.emplace_back(argv[a]);
  w.pending = 1;
  std::vector<Totals> totals(static_cast<size_t>(threads));
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; i++) pool.emplace_back(worker, std::ref(w), std::ref(totals[size_t(i)]));
  for (auto& th : pool) th.join();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  Totals sum;
  for (const auto& t : totals) {
    sum.files += t.files;
    sum.folders += t.folders;
    sum.bytes += t.bytes;
    sum.errors += t.errors;
  }
  printf("files %lld\nfolders %lld\nbytes %lld\nerrors %lld\nthreads %d\nseconds %.3f\n", (long long)sum.files,
         (long long)sum.folders, (long long)sum.bytes, (long long)sum.errors, threads, secs);
  return 0;
}
