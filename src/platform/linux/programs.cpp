// Starting other programs: by argument vector with posix_spawn (never a shell), and
// the desktop's default program for a file or an address through GIO.
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/host.hpp"
#include "platform/linux/sys.hpp"
#include "platform/paths.hpp"

extern char** environ;

namespace kelvaro {

std::string HostPlatform::findProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  std::string dirs = env("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  size_t i = 0;
  while (i <= dirs.size()) {
    size_t j = dirs.find(':', i);
    if (j == std::string::npos) j = dirs.size();
    std::string dir = dirs.substr(i, j - i);
    if (dir.empty()) dir = ".";
    std::string candidate = path::join(dir, name);
    auto st = stat(candidate, true);
    if (st && st->regular && access(candidate.c_str(), X_OK) == 0) return candidate;
    i = j + 1;
  }
  return {};
}

Result<> HostPlatform::startProgram(const std::string& program, const std::vector<std::string>& args) {
  std::string exe = findProgram(program);
  if (exe.empty()) return fail(program + ": not found");
  std::vector<std::string> store;
  store.reserve(args.size() + 1);
  store.push_back(exe);
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return fail(sys::errorText(rc));
  // Nobody waits for the program; a small thread collects its exit so that it does
  // not linger as a zombie.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return {};
}

std::string HostPlatform::appBrowser() {
  // The preferred browser first, then the Chromium family, which all take --app=.
  for (const char* name : {"microsoft-edge", "microsoft-edge-stable", "/opt/microsoft/msedge/msedge", "chromium",
                           "chromium-browser", "google-chrome", "google-chrome-stable", "brave-browser"})
    if (std::string found = findProgram(name); !found.empty()) return found;
  return {};
}

void HostPlatform::openPath(const std::string& target) {
  std::string uri;
  if (target.find("://") != std::string::npos) {
    uri = target;
  } else {
    gchar* u = g_filename_to_uri(path::clean(target).c_str(), nullptr, nullptr);
    if (!u) return;
    uri = u;
    g_free(u);
  }
  GError* err = nullptr;
  g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err);
  if (err) g_error_free(err);
}

void HostPlatform::tellTerminal(const std::string& line) {
  if (!isatty(STDERR_FILENO)) return;
  std::string out = line + "\n";
  (void)!write(STDERR_FILENO, out.data(), out.size());
}

}  // namespace kelvaro
