#include "app/measure_in_memory.h"

#include <sched.h>

#include "platform/sdl/memory_display.h"
#include "platform/signals.h"

namespace sparkvale {

int RunMeasureInMemory(const MeasureOptions& options, std::ostream& out, std::ostream& errors) {
  // Ctrl+C, a SIGTERM (timeout(1), a batch system) or a SIGHUP (the
  // terminal closed) ends the series after the run under way, with what was
  // measured printed. Taken even when inherited as ignored or blocked
  // (platform/signals.h): a shell without job control starts a background
  // command with SIGINT ignored, and a script that started the series so
  // must still be able to stop it with kill -INT.
  EndSignalsStopAfterRun();
  sdl::MemoryDisplay display;
  CreatedOnFirstUse<DirectX7> dx([&display] { return display.Root(); });
  MeasureRig rig{display.Surface(), dx, [] { return sched_getcpu(); }, NotedEndSignal()};
  return RunMeasure(options, rig, out, errors);
}

}  // namespace sparkvale
