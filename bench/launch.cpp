// Starts a program and reports what it cost: passes the spawn time (CLOCK_
// MONOTONIC, ns) in SPARKVALE_SPAWN_NS so the child can time its start-up,
// optionally sends SIGTERM after SECONDS, and prints the child's peak
// resident memory from wait4. Just before that SIGTERM it also prints what
// the child holds then (VmRSS) and whether GL's libraries are mapped in it:
// on Wayland SDL may load them for the window alone.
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
#include <fstream>
#include <set>
#include <string>

extern char** environ;

namespace {

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// VmRSS, and the names of the libraries of GL (libLLVM, a *_dri.so, libEGL,
// libGL) and of SDL mapped, from /proc/PID/status and maps.
void PrintHeld(pid_t child) {
  const std::string base = "/proc/" + std::to_string(child);
  std::ifstream status(base + "/status");
  std::string line;
  long rssKb = -1;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) rssKb = std::atol(line.c_str() + 6);
  }
  std::set<std::string> gl;
  std::string sdl = "none";
  std::ifstream maps(base + "/maps");
  while (std::getline(maps, line)) {
    const std::size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    if (name.rfind("libLLVM", 0) == 0 || name.find("_dri.so") != std::string::npos || name.rfind("libEGL", 0) == 0 ||
        name.rfind("libGL", 0) == 0) {
      gl.insert(name);
    }
    if (name.rfind("libSDL2-", 0) == 0) sdl = name;
  }
  std::string names;
  for (const auto& name : gl) names += (names.empty() ? "" : ",") + name;
  std::printf("vmrss_kb=%ld\ngl_mapped=%s\nsdl_mapped=%s\n", rssKb, names.empty() ? "none" : names.c_str(),
              sdl.c_str());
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
    PrintHeld(child);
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
