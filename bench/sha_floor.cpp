// The least time any SHA-256 search can take on a data set: hashing, with OpenSSL,
// three files at a time, just the files that must be read in full (those that share
// their size and both 64 KiB ends with another file).
//
//   sha_floor LIST     LIST: one path a line
//
// Prints "seconds S", "files N" and "bytes B".

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sha_floor LIST\n");
    return 2;
  }
  std::vector<std::string> paths;
  std::ifstream in(argv[1]);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) paths.push_back(l);

  std::atomic<size_t> next{0};
  std::atomic<long long> bytes{0};
  std::atomic<bool> failed{false};
  auto worker = [&] {
    auto buf = std::make_unique<char[]>(1 << 20);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (size_t i; (i = next.fetch_add(1)) < paths.size();) {
      int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        failed = true;
        continue;
      }
      EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
      off_t pos = 0;
      for (ssize_t n; (n = ::pread(fd, buf.get(), 1 << 20, pos)) > 0; pos += n) EVP_DigestUpdate(ctx, buf.get(), size_t(n));
      unsigned char d[32];
      unsigned len;
      EVP_DigestFinal_ex(ctx, d, &len);
      ::close(fd);
      bytes += pos;
    }
    EVP_MD_CTX_free(ctx);
  };
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> ts;
  for (int i = 0; i < 3; i++) ts.emplace_back(worker);
  for (auto& t : ts) t.join();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("seconds %.3f\nfiles %zu\nbytes %lld\n", secs, paths.size(), bytes.load());
  return failed ? 1 : 0;
}
