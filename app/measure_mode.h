// `sparkvale --measure`: the fill-rate benchmark run again and again, with
// its figures printed instead of shown, for comparing machines from a script.
#pragma once

#include <csignal>
#include <functional>
#include <iosfwd>

#include "platform/created_on_first_use.h"
#include "platform/display.h"

namespace sparkvale {

struct MeasureOptions {
  static constexpr int kDefaultRuns = 10;
  static constexpr int kMostRuns = 1000;
  int runs = kDefaultRuns;
  bool json = false;  // one JSON object instead of the lines
};

// What the runs measure with: a 640 x 480 surface, the tick count, where the
// thread runs, and the flag a signal sets to stop after the current run.
struct MeasureRig {
  DirectDrawSurface7& surface;
  CreatedOnFirstUse<DirectX7>& dx;
  std::function<int()> currentCpu;
  // The number of the signal that asked to stop, or 0.
  const volatile std::sig_atomic_t& stopSignal;
};

// Runs the benchmark `options.runs` times, or until a stop is asked for
// (checked after each run), and writes the figures on `out`: one line per
// run as the program shows it, then the minimum, median and maximum; or one
// JSON object. Returns 0, or 128 + the signal's number after a stop. A
// failure of the benchmark, or of the writing, is one line on `errors` and
// status 1.
int RunMeasure(const MeasureOptions& options, MeasureRig& rig, std::ostream& out, std::ostream& errors);

}  // namespace sparkvale
