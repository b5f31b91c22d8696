// The real executable, end to end: single instance, the app window, the idle limit.
// Each test runs the program with a private HOME and XDG folders and a fake browser
// first on PATH, a script that records its arguments. These tests use the program's
// fixed port and run one at a time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "testkit.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string slurp(const std::string& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// One HTTP exchange on 127.0.0.1:47824; "" when nothing answers.
std::string http(const std::string& method, const std::string& target, const std::string& token = "") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(47824);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return "";
  }
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:47824\r\nConnection: close\r\n";
  if (!token.empty()) req += "X-Token: " + token + "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
  else req += "\r\n";
  (void)!write(fd, req.data(), req.size());
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  close(fd);
  return out;
}

// Where the machine allows it (root), the test and its program get a network
// namespace of their own, so that nothing else holding the port can interfere.
void privateNetwork() {
  if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0) return;
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFFLAGS, &ifr) == 0) {
    ifr.ifr_flags |= IFF_UP;
    ioctl(fd, SIOCSIFFLAGS, &ifr);
  }
  close(fd);
}

class Instance {
 public:
  explicit Instance(const testkit::TempDir& t) : t_(t) {
    privateNetwork();
    testkit::makeDirs(t / "bin");
    testkit::writeFile(t / "bin/chromium", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                                               (t / "browser.log") + "\"\necho --- >> \"" + (t / "browser.log") + "\"\n");
    chmod((t / "bin/chromium").c_str(), 0755);
  }

  pid_t start() {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", (t_ / "home").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (t_ / "config").c_str(), 1);
      setenv("XDG_CACHE_HOME", (t_ / "cache").c_str(), 1);
      setenv("PATH", (t_ / "bin:/usr/bin:/bin").c_str(), 1);
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      execl(KELVARO_EXE, "kelvaro", nullptr);
      _exit(127);
    }
    return pid;
  }

  // Exit status once the process has ended within the time, -1 otherwise.
  static int waitExit(pid_t pid, std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      std::this_thread::sleep_for(100ms);
    }
    return -1;
  }

  static bool waitServing() {
    auto end = Clock::now() + 20s;
    while (Clock::now() < end) {
      if (!http("GET", "/").empty()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  static std::string token() {
    std::smatch m;
    std::string page = http("GET", "/");
    std::regex re("const TOKEN = \"([0-9a-f]{48})\"");
    return std::regex_search(page, m, re) ? m[1].str() : "";
  }

  std::string browserLog() const { return slurp(t_ / "browser.log"); }

 private:
  const testkit::TempDir& t_;
};

struct Killer {
  pid_t pid;
  ~Killer() {
    if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
  }
};

TEST(Executable, OpensTheWindowAndASecondStartOnlyOpensAnother) {
  testkit::TempDir t;
  Instance inst(t);
  pid_t first = inst.start();
  Killer k{first};
  ASSERT_TRUE(Instance::waitServing());
  std::string token = Instance::token();
  ASSERT_EQ(token.size(), 48u);

  // The window, with the six arguments in order.
  auto end = Clock::now() + 10s;
  while (inst.browserLog().empty() && Clock::now() < end) std::this_thread::sleep_for(50ms);
  std::string expected = "--app=http://127.0.0.1:47824/\n--user-data-dir=" + (t / "cache/Kelvaro/window") +
                         "\n--no-first-run\n--no-default-browser-check\n--disable-features=Translate\n"
                         "--window-size=1320,900\n---\n";
  EXPECT_EQ(inst.browserLog(), expected);

  // A second start: exits 0 at once, opens a window onto the first, changes nothing.
  pid_t second = inst.start();
  EXPECT_EQ(Instance::waitExit(second, 10s), 0);
  end = Clock::now() + 10s;
  while (inst.browserLog().size() < 2 * expected.size() && Clock::now() < end) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(inst.browserLog(), expected + expected);
  EXPECT_EQ(Instance::token(), token);  // still the first instance serving
  EXPECT_EQ(Instance::waitExit(first, 0s), -1);
}

TEST(Executable, PingsKeepItAliveAndSilenceEndsIt) {
  testkit::TempDir t;
  Instance inst(t);
  pid_t pid = inst.start();
  Killer k{pid};
  ASSERT_TRUE(Instance::waitServing());
  std::string token = Instance::token();
  ASSERT_FALSE(token.empty());

  // Pinging every 10 s for 60 s: well past the idle limit, still running.
  for (int i = 0; i < 6; i++) {
    std::string r = http("POST", "/api/ping", token);
    ASSERT_NE(r.find("200 OK"), std::string::npos) << r;
    EXPECT_EQ(Instance::waitExit(pid, 10s), -1);
  }
  // Silence: the watchdog ends it with status 0 within 45 s and one 5-s tick (plus
  // slack for a loaded machine).
  EXPECT_EQ(Instance::waitExit(pid, 60s), 0);
  k.pid = -1;
}

}  // namespace
