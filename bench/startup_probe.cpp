// Runs the real program (Form1 on the real backend) with the probe's thin
// wrapper, lets it show FRAMES frames after the first, then ends it with a
// click as a user would. Prints, one `key=value` a line:
//   startup_ns        from the launcher's spawn (SPARKVALE_SPAWN_NS, set by
//                     sparkvale_launch) to the return of the first Flip
//   bench_interval_ns from the fill-rate benchmark's first tick reading to
//                     its last, summed over its runs before the first frame
//                     (a recovery owed at start-up runs it again)
//   startup_less_bench_ns  the difference
//   max_throughput    the figure the program computed (MegaPixels/s)
//   flip_median_ns    median time of one Flip over the FRAMES frames
//   renderer, vsync, output  what SDL made of the window
// Usage: sparkvale_probe [FRAMES]   (default 300)
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/run_program.h"
#include "bench/probe_runtime.h"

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
  const std::size_t frames = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 300;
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
  std::string renderer = "none";
  int vsync = -1;
  int outputWidth = 0;
  int outputHeight = 0;
  runtime->afterPump = [&] {
    if (runtime->flipNs.size() < frames + 1) return;
    SDL_Renderer* r =
        SDL_GetRenderer(SDL_GetWindowFromID(static_cast<Uint32>(form.DDraw ? runtime->WindowHandle() : 0)));
    SDL_RendererInfo info{};
    if (r != nullptr && SDL_GetRendererInfo(r, &info) == 0) {
      renderer = info.name;
      vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 ? 1 : 0;
      SDL_GetRendererOutputSize(r, &outputWidth, &outputHeight);
    }
    form.OnClick();
  };
  const int status = sparkvale::RunForm(form, *runtime, std::cerr);

  long long interval = 0;
  int runsBefore = 0;
  for (const auto& run : runtime->benchmarkRuns) {
    if (!run.beforeFirstFrame || !run.ended) continue;
    interval += run.endNs - run.startNs;
    ++runsBefore;
  }
  const long long startup = runtime->firstFrameShownNs - spawnNs;
  std::vector<long long> timed(runtime->flipNs.begin() + (runtime->flipNs.empty() ? 0 : 1), runtime->flipNs.end());
  std::printf("status=%d\n", status);
  std::printf("spawn_source=%s\n", spawn != nullptr ? "launcher" : "main");
  std::printf("startup_ns=%lld\n", startup);
  std::printf("first_frame_ms=%.1f\n", static_cast<double>(startup) / 1e6);
  std::printf("bench_interval_ns=%lld\n", interval);
  std::printf("bench_runs_before_first_frame=%d\n", runsBefore);
  for (const auto& run : runtime->benchmarkRuns) {
    const sparkvale::Long elapsed = run.lastTick - run.firstTick;
    std::printf("bench_run=%s start_ms=%.1f passes=%d elapsed_ms=%d interval_ns=%lld mpx_per_s=%.2f\n",
                run.beforeFirstFrame ? "before-first-frame" : "later", static_cast<double>(run.startNs - spawnNs) / 1e6,
                run.passes, elapsed, run.endNs - run.startNs,
                elapsed > 0 ? run.passes * 307200.0 / elapsed / 1000.0 : 0.0);
  }
  std::printf("startup_less_bench_ns=%lld\n", startup - interval);
  std::printf("max_throughput=%.2f\n", static_cast<double>(form.MaxThroughput));
  std::printf("frames_timed=%zu\n", timed.size());
  std::printf("flip_median_ns=%lld\n", Median(timed));
  std::printf("renderer=%s\nvsync=%d\noutput=%dx%d\n", renderer.c_str(), vsync, outputWidth, outputHeight);
  return status;
}
