// Runs the real program (Form1 on the real backend) with the probe's thin
// wrapper, lets it show FRAMES frames after the first, then ends it with a
// click as a user would. Prints, one `key=value` a line:
//   startup_ns        from the launcher's spawn (SPARKVALE_SPAWN_NS, set by
//                     sparkvale_launch) to the return of the first Flip
//   bench_interval_ns from the fill-rate benchmark's first tick reading to
//                     its last, summed over its windows before the first
//                     frame (a recovery owed at start-up runs it again)
//   startup_less_bench_ns  the difference
//   bench_window=...  one line per window: when, passes, elapsed ms, rate,
//                     the CPU it started and ended on, its preemptions
//   max_throughput    the figure the program computed (MegaPixels/s)
//   flip_median_ns    median time of one Flip over the FRAMES frames, and
//   flip_work_median_ns  the same less Flip's wait for the refresh
//   allocs_per_frame, allocs_main_thread_per_frame, alloc_bytes_per_s
//                     allocations while frames run (median per frame)
//   renderer, gl_renderer, vsync, refresh_hz, texture, output  what the
//                     presenter chose and SDL made of the window
//   reference_before_mpx_per_s, reference_after_mpx_per_s  with --reference:
//                     the bare store's best of three 100 ms windows, in this
//                     process just before and just after the program
//                     (bench/bare_windows.h); startup_ns then includes
//                     the first
//   reference_cpus    the CPU each of those two ended on (sched_getcpu)
// Usage: sparkvale_probe [--reference] [FRAMES]   (default 300)
//        sparkvale_probe --seconds S   one second to settle after the first
//                     frame, then frames per second and CPU over S seconds
//                     (bench/cpu_window.h), then the click
#include <SDL.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/run_program.h"
#include "bench/allocation_count.h"
#include "bench/bare_windows.h"
#include "bench/cpu_window.h"
#include "bench/probe_runtime.h"
#include "form/form1.h"

using sparkvale::bench::MonotonicNs;

namespace {

// With SPARKVALE_PROBE_EVENTS set: every window event on stderr, with its
// time since the spawn, to see what makes the program recover.
long long gSpawnNs = 0;
int LogWindowEvent(void*, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT) {
    std::fprintf(stderr, "event %7.1f ms window event %d\n", static_cast<double>(MonotonicNs() - gSpawnNs) / 1e6,
                 static_cast<int>(event->window.event));
  }
  return 0;
}

long long Median(std::vector<long long> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long long mainNs = MonotonicNs();
  sparkvale::bench::MarkMainThread();
  const bool reference = argc > 1 && std::string(argv[1]) == "--reference";
  if (reference) {
    --argc;
    ++argv;
  }
  const double referenceBefore = reference ? sparkvale::bench::BareStoreBestOfWindows() : 0.0;
  const int referenceBeforeCpu = reference ? sched_getcpu() : -1;
  const bool timed = argc > 2 && std::string(argv[1]) == "--seconds";
  const double seconds = timed ? std::atof(argv[2]) : 0.0;
  const std::size_t frames = !timed && argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 300;
  const char* spawn = std::getenv("SPARKVALE_SPAWN_NS");
  const long long spawnNs = spawn != nullptr ? std::atoll(spawn) : mainNs;

  std::unique_ptr<sparkvale::bench::ProbeRuntime> runtime;
  try {
    runtime = std::make_unique<sparkvale::bench::ProbeRuntime>();
  } catch (const std::exception& error) {
    std::cerr << "sparkvale_probe: " << error.what() << '\n';
    return 1;
  }
  gSpawnNs = spawnNs;
  if (std::getenv("SPARKVALE_PROBE_EVENTS") != nullptr) SDL_AddEventWatch(LogWindowEvent, nullptr);
  sparkvale::Form1 form(*runtime);
  runtime->program = &form;
  sparkvale::sdl::Presenter::Choice chosen;
  int outputWidth = 0;
  int outputHeight = 0;
  std::vector<long long> allocations;
  std::vector<long long> mainThreadAllocations;
  sparkvale::bench::AllocationCounts lastCounts{};
  long long firstCountedNs = 0;
  sparkvale::bench::AllocationCounts firstCounts{};
  runtime->afterFlip = [&] {
    const auto counts = sparkvale::bench::Allocations();
    if (runtime->flipNs.size() > 1) {
      allocations.push_back(counts.all - lastCounts.all);
      mainThreadAllocations.push_back(counts.mainThread - lastCounts.mainThread);
    } else {
      firstCountedNs = MonotonicNs();
      firstCounts = counts;
    }
    lastCounts = counts;
  };
  sparkvale::bench::SettledCpuWindow cpu(seconds);
  auto finish = [&] {
    chosen = runtime->Inner().State().presenter.Chosen();
    SDL_Window* window = SDL_GetWindowFromID(static_cast<Uint32>(runtime->WindowHandle()));
    if (window != nullptr) SDL_GetWindowSizeInPixels(window, &outputWidth, &outputHeight);
    form.OnClick();
  };
  runtime->afterPump = [&] {
    if (runtime->flipNs.empty()) return;
    if (!timed) {
      if (runtime->flipNs.size() >= frames + 1) finish();
      return;
    }
    const long shown = static_cast<long>(runtime->flipNs.size());
    if (cpu.Over(shown)) {
      cpu.Print(shown);
      finish();
    }
  };
  const int status = sparkvale::RunForm(form, *runtime, std::cerr);
  if (reference) {
    std::printf("reference_before_mpx_per_s=%.2f\n", referenceBefore);
    std::printf("reference_after_mpx_per_s=%.2f\n", sparkvale::bench::BareStoreBestOfWindows());
    std::printf("reference_cpus=%d %d\n", referenceBeforeCpu, sched_getcpu());
  }

  long long interval = 0;
  int runsBefore = 0;
  for (const auto& run : runtime->benchmarkRuns) {
    if (!run.beforeFirstFrame || !run.ended) continue;
    interval += run.endNs - run.startNs;
    ++runsBefore;
  }
  const long long startup = runtime->firstFrameShownNs - spawnNs;
  auto timedOnly = [](const std::vector<long long>& all) {
    return std::vector<long long>(all.begin() + (all.empty() ? 0 : 1), all.end());
  };
  std::printf("status=%d\n", status);
  std::printf("spawn_source=%s\n", spawn != nullptr ? "launcher" : "main");
  std::printf("startup_ns=%lld\n", startup);
  std::printf("first_frame_ms=%.1f\n", static_cast<double>(startup) / 1e6);
  std::printf("bench_interval_ns=%lld\n", interval);
  std::printf("bench_windows_before_first_frame=%d\n", runsBefore);
  for (const auto& run : runtime->benchmarkRuns) {
    const auto elapsed = static_cast<std::uint32_t>(run.lastTick) - static_cast<std::uint32_t>(run.firstTick);
    std::printf(
        "bench_window=%s start_ms=%.1f passes=%d elapsed_ms=%u interval_ns=%lld mpx_per_s=%.2f cpu=%d-%d "
        "preempted=%ld\n",
        run.beforeFirstFrame ? "before-first-frame" : "later", static_cast<double>(run.startNs - spawnNs) / 1e6,
        run.passes, elapsed, run.endNs - run.startNs, elapsed > 0 ? run.passes * 307200.0 / elapsed / 1000.0 : 0.0,
        run.cpuAtStart, run.cpuAtEnd, run.involuntarySwitches);
  }
  std::printf("startup_less_bench_ns=%lld\n", startup - interval);
  std::printf("max_throughput=%.2f\n", static_cast<double>(form.MaxThroughput));
  std::printf("frames_timed=%zu\n", timedOnly(runtime->flipNs).size());
  std::printf("flip_median_ns=%lld\n", Median(timedOnly(runtime->flipNs)));
  std::printf("flip_work_median_ns=%lld\n", Median(timedOnly(runtime->flipWorkNs)));
  std::printf("allocs_per_frame=%lld\nallocs_main_thread_per_frame=%lld\n", Median(allocations),
              Median(mainThreadAllocations));
  const double countedSeconds = static_cast<double>(MonotonicNs() - firstCountedNs) / 1e9;
  std::printf(
      "alloc_bytes_per_s=%.0f\n",
      firstCountedNs > 0 ? static_cast<double>(lastCounts.allBytes - firstCounts.allBytes) / countedSeconds : 0.0);
  std::printf("renderer=%s\ncpu_reason=%s\ngl_renderer=%s\nvsync=%d\nrefresh_hz=%d\ntexture=%s\noutput=%dx%d\n",
              chosen.renderer.c_str(), chosen.reason.c_str(), chosen.glRenderer.c_str(), chosen.vsync ? 1 : 0,
              chosen.refreshHz, SDL_GetPixelFormatName(chosen.textureFormat), outputWidth, outputHeight);
  return status;
}
