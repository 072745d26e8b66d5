// CPU time over a stretch of frames, for the scaling table: this process's
// (all its threads) and the display server's, whose pid bench.sh passes in
// SPARKVALE_XSERVER_PID (an X server, or a Wayland compositor; "parent"
// for the compositor that started this process, as cage does), with the
// processes it started itself (a compositor's XWayland), this one left out. Header-only, shared
// by sparkvale_probe and sparkvale_bare_sdl so that both measure alike.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sparkvale::bench {

inline double SecondsOf(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

inline double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The CPU seconds of process `pid`, all its threads; 0 when they cannot be
// read. From each thread's schedstat, in nanoseconds: the user and system
// ticks in /proc/PID/stat count in hundredths of a second, which over the
// scaling table's 3 s is a tenth of a millisecond a frame at 60 frames a
// second, as much as an X server spends on each frame. The ticks where
// there is no schedstat.
inline double ProcessCpuSeconds(long pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  if (DIR* tasks = opendir((base + "/task").c_str())) {
    double nanoseconds = 0;
    bool any = false;
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream schedstat(base + "/task/" + entry->d_name + "/schedstat");
      double running = 0;
      if (schedstat >> running) {
        nanoseconds += running;
        any = true;
      }
    }
    closedir(tasks);
    if (any) return nanoseconds / 1e9;
  }
  std::ifstream stat(base + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::atof(field.c_str());
    if (i == 15) break;
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Process {
  long pid;
  std::string name;
};

// The processes whose parent is `parent`, from /proc.
inline std::vector<Process> ChildrenOf(long parent) {
  std::vector<Process> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    const long pid = std::atol(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    long ppid = 0;
    if (fields >> state >> ppid && ppid == parent) children.push_back({pid, line.substr(open + 1, close - open - 1)});
  }
  closedir(proc);
  return children;
}

class CpuWindow {
 public:
  // The display server's figure is read before this process's: finding its
  // children reads every process's entry in /proc, which costs this process
  // tens of milliseconds on a busy machine (more than a second's frames),
  // and is none of the program's work. Print reads this process's first.
  void Start(long frames) {
    frames_ = frames;
    wall_ = MonotonicSeconds();
    server_ = ServerCpu();
    own_ = OwnCpu();
  }
  // Prints fps, the CPU of this process and of the display server (with what
  // it started), in % of one CPU, and the names of what it started.
  void Print(long frames) const {
    const double wall = MonotonicSeconds() - wall_;
    const double own = OwnCpu() - own_;
    const double server = ServerCpu() - server_;
    const double shown = static_cast<double>(frames - frames_);
    std::printf("window_s=%.2f\nfps=%.1f\ncpu_own_pct=%.1f\ncpu_xserver_pct=%.1f\ncpu_ms_per_frame=%.3f\n", wall,
                shown / wall, own / wall * 100, server / wall * 100, shown > 0 ? (own + server) / shown * 1e3 : 0.0);
    // Each side's share of a frame on its own: the Wayland rows set the
    // compositor's against what it costs under a bare paced client.
    std::printf("cpu_own_ms_per_frame=%.3f\ncpu_server_ms_per_frame=%.3f\n", shown > 0 ? own / shown * 1e3 : 0.0,
                shown > 0 ? server / shown * 1e3 : 0.0);
    std::string names;
    for (const auto& child : ServerChildren()) names += (names.empty() ? "" : ",") + child.name;
    std::printf("server_children=%s\n", names.c_str());
  }

 private:
  static double OwnCpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return SecondsOf(usage.ru_utime) + SecondsOf(usage.ru_stime);
  }
  static long ServerPid() {
    const char* pid = std::getenv("SPARKVALE_XSERVER_PID");
    if (pid != nullptr && std::string(pid) == "parent") return getppid();
    return pid != nullptr ? std::atol(pid) : 0;
  }
  // Not this process, which a compositor such as cage started itself.
  static std::vector<Process> ServerChildren() {
    std::vector<Process> children = ServerPid() > 0 ? ChildrenOf(ServerPid()) : std::vector<Process>{};
    std::erase_if(children, [](const Process& child) { return child.pid == getpid(); });
    return children;
  }
  // A child that starts within the window counts with all its CPU so far
  // (none should: the compositors run here start no XWayland).
  static double ServerCpu() {
    if (ServerPid() <= 0) return 0.0;
    double seconds = ProcessCpuSeconds(ServerPid());
    for (const auto& child : ServerChildren()) seconds += ProcessCpuSeconds(child.pid);
    return seconds;
  }

  long frames_ = 0;
  double wall_ = 0;
  double own_ = 0;
  double server_ = 0;
};

// The stretch both programs measure: one second from the first frame shown
// to settle, then `seconds` in a CpuWindow.
class SettledCpuWindow {
 public:
  explicit SettledCpuWindow(double seconds) : seconds_(seconds) {}
  // Called after each frame with the frames shown so far: starts the
  // window once settled; true once its seconds have passed.
  bool Over(long frames) {
    const double now = MonotonicSeconds();
    if (settleEnd_ == 0) {
      settleEnd_ = now + 1.0;
    } else if (measureEnd_ == 0 && now >= settleEnd_) {
      cpu_.Start(frames);
      measureEnd_ = now + seconds_;
    } else if (measureEnd_ > 0 && now >= measureEnd_) {
      return true;
    }
    return false;
  }
  void Print(long frames) const { cpu_.Print(frames); }

 private:
  double seconds_;
  double settleEnd_ = 0;
  double measureEnd_ = 0;
  CpuWindow cpu_;
};

}  // namespace sparkvale::bench
