// A thin wrapper round the real runtime for the start-up probe and the frame
// benchmark. It runs the real program (Form1 on SdlRuntime) unchanged and
// only watches it: it notes which TickCount readings the fill-rate
// benchmark makes (those taken while the work surface is locked, and the one
// right after it is unlocked: one window each), with the CPU each window ran
// on and how often it was preempted, times every Flip of the primary surface
// (with and without its wait for the refresh), and lets its owner act in the
// pump (for instance end the program with a click, as a user would).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "form/form1.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_runtime.h"

namespace sparkvale::bench {

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process, so a
// parent's spawn time and a child's first frame can be compared.
long long MonotonicNs();

class ProbeRuntime final : public Runtime {
 public:
  ProbeRuntime() = default;

  void Load(FormEvents& form) override { inner_.Load(form); }
  void Show() override { inner_.Show(); }
  Long WindowHandle() override { return inner_.WindowHandle(); }
  void PumpMessages() override;
  std::shared_ptr<StdFont> NewStdFont() override { return inner_.NewStdFont(); }
  double SystemTimer() override { return inner_.SystemTimer(); }
  std::shared_ptr<DirectX7> NewDirectX7() override;

  sdl::SdlRuntime& Inner() { return inner_; }
  // The program run on this runtime, to see whether its work surface is
  // locked.
  const Form1* program = nullptr;

  // Called after every pump (the real one runs first unless `pumpEvents` is
  // off).
  std::function<void()> afterPump;
  bool pumpEvents = true;
  // When off, Flip does nothing at all: a frame is composed but not shown.
  bool present = true;

  // What was seen. Times are MonotonicNs().
  // One window of the fill-rate benchmark, from its first tick reading
  // (taken just after the lock) to its last (just after the unlock).
  struct BenchmarkRun {
    long long startNs = 0;
    long long endNs = 0;
    Long firstTick = 0;
    Long lastTick = 0;
    int passes = 0;  // tick readings under the lock, less the first
    bool beforeFirstFrame = false;
    bool ended = false;
    int cpuAtStart = -1;  // sched_getcpu()
    int cpuAtEnd = -1;
    long involuntarySwitches = 0;  // preemptions of this thread in the window
  };
  std::vector<BenchmarkRun> benchmarkRuns;
  long long firstFrameShownNs = 0;    // when the first Flip returned
  std::vector<long long> flipNs;      // duration of each Flip
  std::vector<long long> flipWorkNs;  // the same less the wait for the refresh
  // Counted after each Flip from the first on: allocations of the whole
  // process, and of this thread (the program's own, SDL's and the driver's
  // calls made from it), from the allocation counter where it is linked in.
  std::function<void()> afterFlip;

 private:
  friend class ProbePrimary;
  friend class ProbeDirectX7;
  void NoteTick(Long ticks);
  sdl::SdlRuntime inner_;
};

}  // namespace sparkvale::bench
