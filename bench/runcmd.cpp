// Runs one command and reports its wall time and its peak resident memory.
//
//   runcmd [-o FILE] [-q] -- COMMAND [ARGS...]
//
// -o writes the report to FILE instead of standard error; -q sends the command's
// standard output to /dev/null. The report is "wall_s", "maxrss_kb" and "status",
// one "key value" a line; runcmd exits with the command's exit status.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string out;
  bool quiet = false;
  int a = 1;
  for (; a < argc; a++) {
    if (!std::strcmp(argv[a], "-o") && a + 1 < argc) {
      out = argv[++a];
    } else if (!std::strcmp(argv[a], "-q")) {
      quiet = true;
    } else if (!std::strcmp(argv[a], "--")) {
      a++;
      break;
    } else {
      break;
    }
  }
  if (a >= argc) {
    std::fprintf(stderr, "usage: runcmd [-o FILE] [-q] -- COMMAND [ARGS...]\n");
    return 2;
  }

  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("runcmd: fork");
    return 2;
  }
  if (pid == 0) {
    if (quiet) {
      int nul = open("/dev/null", O_WRONLY);
      if (nul >= 0) dup2(nul, STDOUT_FILENO);
    }
    execvp(argv[a], argv + a);
    std::fprintf(stderr, "runcmd: %s: %s\n", argv[a], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) {
      std::perror("runcmd: wait4");
      return 2;
    }
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  FILE* f = out.empty() ? stderr : std::fopen(out.c_str(), "w");
  if (!f) {
    std::perror(("runcmd: " + out).c_str());
    return 2;
  }
  std::fprintf(f, "wall_s %.4f\nmaxrss_kb %ld\nstatus %d\n", wall, ru.ru_maxrss, code);
  if (f != stderr) std::fclose(f);
  return code;
}
