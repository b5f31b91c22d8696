// Runs the real duplicate search over one folder and prints what it found and cost.
// The folder is scanned first (not timed); the time is the search from its start to
// its end, as the page sees it.
//
//   dupes_bench ROOT
//
// Prints the groups, one a line (paths sorted and separated by tabs, lines sorted),
// then "seconds S", "groups N", "total B" and "read B".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dupes/dupe_job.hpp"
#include "index/index.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dupes_bench ROOT\n");
    return 2;
  }
  auto platform = kelvaro::hostPlatform();
  kelvaro::Index index(*platform);
  index.scan({std::string(argv[1])});

  kelvaro::dupeJob job(*platform);
  auto t0 = std::chrono::steady_clock::now();
  job.run(index);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  std::vector<std::string> lines;
  if (job.groups) {
    for (const auto& g : *job.groups) {
      std::vector<std::string> paths;
      for (const auto& f : g.Files) paths.push_back(f.Path);
      std::sort(paths.begin(), paths.end());
      std::string line;
      for (const auto& p : paths) line += (line.empty() ? "" : "\t") + p;
      lines.push_back(line);
    }
  }
  std::sort(lines.begin(), lines.end());
  for (const auto& l : lines) std::printf("%s\n", l.c_str());
  std::printf("seconds %.3f\ngroups %zu\ntotal %lld\nread %lld\n", secs, lines.size(),
               (long long)job.total.load(), (long long)job.read.load());
  return 0;
}
