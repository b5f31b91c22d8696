// Thumbnails through /thumb over real HTTP: the program's server and handler on a free
// port, CLIENTS connections asking for every file of a folder, each file once, with a
// fresh `m` so that nothing comes from the cache.
//
//   thumbs_bench DIR [CLIENTS]
//
// Prints "key value" lines: seconds and counts for the pictures (JPEG, PNG, GIF) and
// for the songs, and the process's peak resident memory.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "platform/platform.hpp"
#include "server/front_door.hpp"
#include "server/http_server.hpp"

using namespace kelvaro;

namespace {

// Percent-encodes every byte except letters, digits and "-_.~", so a path fits in one query value;
// a space (0x20) becomes "%20", from its high nibble 2 and low nibble 0.
std::string encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
    else out += '%', out += hex[c >> 4], out += hex[c & 15];
  }
  return out;
}

// One kept-alive connection; returns the status of each reply.
class Client {
 public:
  // A failed connect is only reported; the following get then fails its write and returns -1,
  // which run counts as failed.
  explicit Client(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::perror("connect");
  }
  ~Client() { close(fd_); }

  // Sends one request, reads until the blank line that ends the head, then until Content-Length
  // body bytes have arrived, and returns the three digits after "HTTP/1.1 ". The Host header is
  // fixed whatever the port.
  int get(const std::string& target) {
    const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:47824\r\n\r\n";
    if (write(fd_, req.data(), req.size()) != ssize_t(req.size())) return -1;
    size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return -1;
    const std::string head = buf_.substr(0, end);
    size_t length = 0;
    // Both names are 16 characters long, so the number starts right after either; a head without
    // one gives a body of 0 bytes.
    for (const char* name : {"Content-Length: ", "content-length: "})
      if (size_t at = head.find(name); at != std::string::npos) length = std::stoul(head.substr(at + 16));
    while (buf_.size() < end + 4 + length)
      if (!fill()) return -1;
    // Only this reply is dropped; bytes already read from a following reply stay buffered for the
    // next call.
    buf_.erase(0, end + 4 + length);
    return std::stoi(head.substr(9, 3));
  }

 private:
  // End of stream or a read error returns false, so get gives -1 instead of blocking again.
  bool fill() {
    char tmp[65536];
    ssize_t n = read(fd_, tmp, sizeof tmp);
    if (n <= 0) return false;
    buf_.append(tmp, size_t(n));
    return true;
  }
  int fd_;
  std::string buf_;
};

// A status of -1 counts as failed, like any status other than 200.
struct Pass {
  double seconds = 0;
  int ok = 0, failed = 0;
};

// Each thread opens its own connection and takes the next index from the shared counter, so every
// file is asked for once; the time includes connecting and joining.
Pass run(uint16_t port, const std::string& token, const std::vector<std::string>& files, int clients,
         const std::string& stamp) {
  std::atomic<size_t> next{0};
  std::atomic<int> ok{0}, failed{0};
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; c++)
    threads.emplace_back([&] {
      Client client(port);
      for (size_t i; (i = next++) < files.size();) {
        const int status = client.get("/thumb?k=" + token + "&p=" + encode(files[i]) + "&m=" + stamp);
        (status == 200 ? ok : failed)++;
      }
    });
  for (auto& t : threads) t.join();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), ok, failed};
}

// The size check keeps the comparison's start inside the name for both four- and five-character
// extensions; matching is case-sensitive, so ".MP3" counts as a picture.
bool isMusicName(const std::string& n) {
  for (const char* e : {".mp3", ".flac", ".m4a"})
    if (n.size() > 4 && n.compare(n.size() - std::strlen(e), std::string::npos, e) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: thumbs_bench DIR [CLIENTS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  // A CLIENTS that atoi reads as 0 starts no threads, so both passes report no replies and the
  // program exits 0.
  const int clients = argc > 2 ? std::atoi(argv[2]) : 4;
  std::vector<std::string> pictures, songs;
  // Every entry that is not music, subfolders included, goes to pictures; an unreadable folder
  // leaves both lists empty.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      (isMusicName(n) ? songs : pictures).push_back(dir + "/" + n);
    }
    closedir(d);
  }
  std::sort(pictures.begin(), pictures.end());
  std::sort(songs.begin(), songs.end());

  auto platform = hostPlatform();
  App app(*platform, "bench0000", Settings{});
  // Port 0 lets the system choose a free port, read back with port().
  auto server = HttpServer::listen("127.0.0.1", 0);
  if (!server) {
    std::fprintf(stderr, "listen failed\n");
    return 1;
  }
  std::thread serving([&] { (void)(*server)->serve(handler(app)); });
  const uint16_t port = (*server)->port();
  // One value for both passes that differs from one run of the bench to the next.
  const std::string stamp = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());

  const Pass p = run(port, app.token, pictures, clients, stamp);
  const Pass s = run(port, app.token, songs, clients, stamp);
  (*server)->stop();
  serving.join();

  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("pictures %zu\npictures_ok %d\npictures_failed %d\npictures_seconds %.4f\n", pictures.size(), p.ok,
              p.failed, p.seconds);
  std::printf("songs %zu\nsongs_ok %d\nsongs_failed %d\nsongs_seconds %.4f\n", songs.size(), s.ok, s.failed, s.seconds);
  std::printf("peak_rss_kb %ld\n", ru.ru_maxrss);
  // Exits 1 when any request of either pass failed.
  return p.failed + s.failed == 0 ? 0 : 1;
}
