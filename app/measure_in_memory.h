// `sparkvale --measure` as the program runs it: on the real backend's surface
// in program memory, with no display, stopped by SIGINT, SIGTERM or SIGHUP after
// the current run.
#pragma once

#include <iosfwd>

#include "app/measure_mode.h"

namespace sparkvale {

// Returns the exit status (RunMeasure's).
int RunMeasureInMemory(const MeasureOptions& options, std::ostream& out, std::ostream& errors);

}  // namespace sparkvale
