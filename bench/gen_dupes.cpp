// Generates the duplicate-search data set: files of real random content in a few
// folders, with a known answer.
//
//   gen_dupes DIR
//
// Kinds of files (all sizes in bytes, random content unless said):
//   - exact copies: groups of 2 to 4 identical files;
//   - near copies: pairs of equal size differing in one byte in the middle, or in the
//     last byte;
//   - equal ends: pairs of equal size whose first and last 64 KiB agree and whose
//     middles are different throughout;
//   - unique sizes: many files whose size no other file has;
//   - small files below 512 KiB, some of them copies, which no search may report.
// Writes DIR/files/..., DIR/truth (one group of identical files of at least 512 KiB a
// line, paths sorted and separated by tabs, lines sorted), DIR/floor (the files that
// share their size and both 64 KiB ends with another file, one a line) and
// DIR/params ("format N", "bytes N", "files N", "groups N").
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kFormat = 1;
constexpr int64_t kMin = 524288;
constexpr int64_t kEdge = 65536;

uint64_t splitmix(uint64_t& s) {
  uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::string randomBytes(int64_t n, uint64_t seed) {
  std::string s(size_t(n), '\0');
  uint64_t st = seed;
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v = splitmix(st);
    std::memcpy(s.data() + i, &v, 8);
  }
  for (; i < n; i++) s[size_t(i)] = char(splitmix(st));
  return s;
}

std::string root;
int64_t bytes = 0, files = 0, serial = 0;
std::vector<std::vector<std::string>> truth;
std::vector<std::string> floorList;
std::set<int64_t> usedSizes;
uint64_t rng = 12345;

int64_t freshSize(int64_t lo, int64_t hi) {
  while (true) {
    int64_t s = lo + int64_t(splitmix(rng) % uint64_t(hi - lo));
    if (usedSizes.insert(s).second) return s;
  }
}

std::string put(const std::string& content) {
  static const char* exts[] = {"mp4", "zip", "jpg", "iso", "mkv", "pdf"};
  int64_t n = serial++;
  std::string dir = root + "/files/d" + std::to_string(n % 37);
  std::filesystem::create_directories(dir);
  std::string path = dir + "/f" + std::to_string(n) + "." + exts[n % 6];
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, content.data(), content.size()) != ssize_t(content.size()) || ::close(fd) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  bytes += int64_t(content.size());
  files++;
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--format") {
    std::printf("%d\n", kFormat);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_dupes DIR | --format\n");
    return 2;
  }
  root = argv[1];
  std::filesystem::create_directories(root + "/files");

  // Exact copies.
  for (int g = 0; g < 110; g++) {
    int64_t size = freshSize(kMin, 6 << 20);
    if (g == 0) size = kMin;  // right at the threshold
    std::string c = randomBytes(size, splitmix(rng));
    int copies = 2 + int(splitmix(rng) % 3);
    std::vector<std::string> group;
    for (int k = 0; k < copies; k++) group.push_back(put(c));
    for (auto& p : group) floorList.push_back(p);
    truth.push_back(group);
  }
  // Near copies: one byte apart, in the middle (equal ends) or at the end.
  for (int g = 0; g < 80; g++) {
    int64_t size = freshSize(kMin, 6 << 20);
    std::string c = randomBytes(size, splitmix(rng));
    std::string a = put(c);
    bool middle = g % 2 == 0;
    c[size_t(middle ? size / 2 : size - 1)] ^= 0x20;
    std::string b = put(c);
    if (middle) {
      floorList.push_back(a);
      floorList.push_back(b);
    }
  }
  // Equal ends, different middles; a third file that is a copy of the first.
  for (int g = 0; g < 30; g++) {
    int64_t size = freshSize(kMin, 6 << 20);
    std::string c = randomBytes(size, splitmix(rng));
    std::string a = put(c);
    std::string other = randomBytes(size - 2 * kEdge, splitmix(rng));
    std::string d = c;
    std::memcpy(d.data() + kEdge, other.data(), other.size());
    std::string b = put(d);
    floorList.push_back(a);
    floorList.push_back(b);
    if (g % 3 == 0) {
      std::string a2 = put(c);
      floorList.push_back(a2);
      truth.push_back({a, a2});
    }
  }
  // Unique sizes.
  for (int i = 0; i < 700; i++) put(randomBytes(freshSize(kMin, 2 << 20), splitmix(rng)));
  // Small files, copies among them, below the threshold.
  for (int i = 0; i < 400; i++) {
    std::string c = randomBytes(int64_t(splitmix(rng) % uint64_t(kMin)), splitmix(rng));
    put(c);
    if (i % 4 == 0) put(c);
  }

  std::vector<std::string> lines;
  for (auto& g : truth) {
    std::sort(g.begin(), g.end());
    std::string line;
    for (auto& p : g) line += (line.empty() ? "" : "\t") + p;
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::ofstream t(root + "/truth");
  for (auto& l : lines) t << l << "\n";
  std::ofstream f(root + "/floor");
  for (auto& p : floorList) f << p << "\n";
  std::ofstream pr(root + "/params");
  pr << "format " << kFormat << "\nbytes " << bytes << "\nfiles " << files << "\ngroups " << truth.size() << "\n";
  std::printf("files %lld\nbytes %lld\ngroups %zu\n", (long long)files, (long long)bytes, truth.size());
  return 0;
}
