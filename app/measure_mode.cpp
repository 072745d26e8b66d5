#include "app/measure_mode.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <exception>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/standard_output.h"
#include "form/pixels/fill_rate.h"
#include "form/pixels/surface_lock.h"
#include "platform/address_space.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace sparkvale {

namespace {

struct MeasuredRun {
  FillRateRun run;
  int cpuAtStart = -1;
  int cpuAtEnd = -1;
};

struct Summary {
  Single minimum = 0.0f;
  Single median = 0.0f;
  Single maximum = 0.0f;
};

// At least one run: the first is always completed.
Summary Summarise(const std::vector<MeasuredRun>& runs) {
  std::vector<Single> figures;
  for (const MeasuredRun& measured : runs) figures.push_back(measured.run.figure);
  std::sort(figures.begin(), figures.end());
  const std::size_t middle = figures.size() / 2;
  Single median = figures[middle];
  if (figures.size() % 2 == 0) {
    // The mean of the two middle figures, to two decimals like them, a
    // half-hundredth rounded up: counted in hundredths, so that 3.07 and
    // 6.14 give 4.61 and not what the nearest binary values would (4.60).
    const long long sum =
        std::llround(double{figures[middle - 1]} * 100.0) + std::llround(double{figures[middle]} * 100.0);
    median = text::ToSingle(text::FormatTwoDecimals(static_cast<double>((sum + 1) / 2) / 100.0));
  }
  return {figures.front(), median, figures.back()};
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

// The line the program shows under the stars.
std::string FigureLine(const MeasuredRun& measured) {
  return "Maximum possible throughput: " + text::FromSingle(measured.run.figure) + " MegaPixels/second\n";
}

std::string SummaryLine(const std::vector<MeasuredRun>& runs, int asked, int stopSignal) {
  const Summary summary = Summarise(runs);
  std::string line = std::to_string(runs.size());
  if (stopSignal != 0) line += " of " + std::to_string(asked);
  line += runs.size() == 1 ? " run" : " runs";
  if (stopSignal != 0) line += " (stopped by " + SignalName(stopSignal) + ")";
  return line + ": min " + text::FormatTwoDecimals(summary.minimum) + ", median " +
         text::FormatTwoDecimals(summary.median) + ", max " + text::FormatTwoDecimals(summary.maximum) +
         " MegaPixels/second\n";
}

// One line of JSON; every number is an integer or a figure's own text.
std::string JsonObject(const std::vector<MeasuredRun>& runs, int asked, int stopSignal) {
  const Summary summary = Summarise(runs);
  std::ostringstream json;
  json << "{\"unit\":\"MegaPixels/second\",\"runs_asked\":" << asked << ",\"runs_done\":" << runs.size()
       << ",\"stopped_by\":";
  if (stopSignal != 0) {
    json << '"' << SignalName(stopSignal) << '"';
  } else {
    json << "null";
  }
  json << ",\"runs\":[";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const MeasuredRun& measured = runs[i];
    json << (i == 0 ? "" : ",") << "{\"figure\":" << text::FromSingle(measured.run.figure)
         << ",\"cpu_start\":" << measured.cpuAtStart << ",\"cpu_end\":" << measured.cpuAtEnd << ",\"windows\":[";
    for (std::size_t w = 0; w < measured.run.windows.size(); ++w) {
      const FillRateWindow& window = measured.run.windows[w];
      json << (w == 0 ? "" : ",") << "{\"passes\":" << window.passes << ",\"milliseconds\":" << window.milliseconds
           << '}';
    }
    json << "]}";
  }
  json << "],\"min\":" << text::FromSingle(summary.minimum) << ",\"median\":" << text::FromSingle(summary.median)
       << ",\"max\":" << text::FromSingle(summary.maximum) << "}\n";
  return json.str();
}

constexpr const char* kWhatIsWritten = "the figures";

}  // namespace

int RunMeasure(const MeasureOptions& options, MeasureRig& rig, std::ostream& out, std::ostream& errors) {
  std::vector<MeasuredRun> runs;
  int stopSignal = 0;
  while (static_cast<int>(runs.size()) < options.runs) {
    MeasuredRun measured;
    measured.cpuAtStart = rig.currentCpu();
    SurfaceLock lock(rig.surface, kWholeMode);
    try {
      measured.run = MeasureFillRate(rig.surface, rig.dx, lock);
    } catch (const std::exception& error) {
      // Nothing is shown and nothing held but the lock: give it back and say
      // why, as the program's own fatal line does.
      try {
        lock.UnlockIfHeld();
      } catch (const std::exception&) {
      }
      const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
      errors << "sparkvale: fatal error: "
             << (memory ? OutOfMemoryReason("the measurement", AddressSpaceLimit()) : std::string(error.what()))
             << '\n';
      return 1;
    }
    measured.cpuAtEnd = rig.currentCpu();
    runs.push_back(measured);
    // Each line as soon as it is known, so that a script or a person
    // watching sees the runs go by.
    if (!options.json && !WriteOrSay(out, FigureLine(measured), kWhatIsWritten, errors)) return 1;
    // A stop asked for during the last run stops nothing.
    if (rig.stopSignal != 0 && static_cast<int>(runs.size()) < options.runs) {
      stopSignal = rig.stopSignal;
      break;
    }
  }
  const std::string last =
      options.json ? JsonObject(runs, options.runs, stopSignal) : SummaryLine(runs, options.runs, stopSignal);
  if (!WriteOrSay(out, last, kWhatIsWritten, errors)) return 1;
  return stopSignal == 0 ? 0 : 128 + stopSignal;
}

}  // namespace sparkvale
