// Scans one folder with the real scanner and prints what it cost: the time, the rate,
// the peak resident memory and the resident memory afterwards, while the index that
// the scan built is still alive (that is what the running program keeps).
//
//   scan_bench ROOT
//
// Prints one "key value" a line: files, folders, bytes, errors, seconds, files_per_s,
// peak_rss_kb, rss_after_kb, teardown_s.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "index/index.hpp"
#include "platform/platform.hpp"

namespace {

long residentKb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  int n = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scan_bench ROOT\n");
    return 2;
  }
  auto platform = kelvaro::hostPlatform();
  auto index = std::make_unique<kelvaro::Index>(*platform);

  auto t0 = std::chrono::steady_clock::now();
  index->scan({std::string(argv[1])});
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  long after = residentKb();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  long long files = index->nFiles.load();
  std::printf("files %lld\nfolders %lld\nbytes %lld\nerrors %lld\n", files, (long long)index->nDirs.load(),
              (long long)index->nBytes.load(), (long long)index->errors.load());
  std::printf("seconds %.3f\nfiles_per_s %.0f\npeak_rss_kb %ld\nrss_after_kb %ld\n", secs,
              secs > 0 ? double(files) / secs : 0.0, ru.ru_maxrss, after);

  // The whole-process time that the bench driver takes includes freeing the index;
  // report that part on its own so that it can be told apart from the walk.
  auto t1 = std::chrono::steady_clock::now();
  index.reset();
  std::printf("teardown_s %.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
  return 0;
}
