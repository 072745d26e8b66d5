#include "app/measure_in_memory.h"

#include <sched.h>

#include <csignal>

#include "platform/sdl/memory_display.h"

namespace sparkvale {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void NoteStop(int signal) { gStopSignal = signal; }

// Ctrl+C or a SIGTERM (timeout(1), a batch system) ends the series after the
// run under way, with what was measured printed. Taken even when inherited
// as ignored or blocked, as the program itself takes them: a shell without
// job control starts a background command with SIGINT ignored, and a script
// that started the series so must still be able to stop it with kill -INT.
void StopOnSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction note = {};
    note.sa_handler = NoteStop;
    sigemptyset(&note.sa_mask);
    note.sa_flags = SA_RESTART;
    sigaction(signal, &note, nullptr);
    sigaddset(&stops, signal);
  }
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

}  // namespace

int RunMeasureInMemory(const MeasureOptions& options, std::ostream& out, std::ostream& errors) {
  StopOnSignals();
  sdl::MemoryDisplay display;
  CreatedOnFirstUse<DirectX7> dx([&display] { return display.Root(); });
  MeasureRig rig{display.Surface(), dx, [] { return sched_getcpu(); }, gStopSignal};
  return RunMeasure(options, rig, out, errors);
}

}  // namespace sparkvale
