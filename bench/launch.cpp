// Starts a program and reports what it cost: passes the spawn time (CLOCK_
// MONOTONIC, ns) in SPARKVALE_SPAWN_NS so the child can time its start-up,
// optionally sends SIGTERM after SECONDS, and prints the child's peak
// resident memory from wait4.
// Usage: sparkvale_launch [--stop-after SECONDS] PROGRAM [ARGS...]
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  double stopAfter = 0;
  if (argc > 2 && std::strcmp(argv[1], "--stop-after") == 0) {
    stopAfter = std::atof(argv[2]);
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: sparkvale_launch [--stop-after SECONDS] PROGRAM [ARGS...]\n");
    return 2;
  }
  std::fflush(stdout);
  const long long spawnNs = MonotonicNs();
  setenv("SPARKVALE_SPAWN_NS", std::to_string(spawnNs).c_str(), 1);
  pid_t child = 0;
  if (posix_spawn(&child, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
    std::perror("sparkvale_launch: posix_spawn");
    return 2;
  }
  int status = 0;
  rusage usage{};
  if (stopAfter > 0) {
    const long long deadline = spawnNs + static_cast<long long>(stopAfter * 1e9);
    while (MonotonicNs() < deadline) {
      if (wait4(child, &status, WNOHANG, &usage) == child) goto ended;
      usleep(10'000);
    }
    kill(child, SIGTERM);
  }
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("sparkvale_launch: wait4");
    return 2;
  }
ended:
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("exit_status=%d\nmaxrss_kb=%ld\n", code, usage.ru_maxrss);
  return code;
}
