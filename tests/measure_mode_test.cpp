// `sparkvale --measure` on the simulated clock: the figures printed are the
// ones the benchmark computes from the scripted ticks, in lines or in JSON;
// a stop after the current run; the benchmark's and the output's failures.
#include "app/measure_mode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/sim_runtime.h"
#include "platform/sim/sim_surface.h"
#include "support/failing_stream.h"
#include "support/text_lines.h"

namespace sparkvale {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Each window as the benchmark reads the ticks: its start, after each pass,
// after the unlock.
const std::vector<Long> kOnePassIn100ms = {0, 100, 100};                 // 307,200 writes: 3.072 MP/s
const std::vector<Long> kTwoPassesIn100ms = {0, 50, 100, 100};           // 614,400: 6.144 MP/s
const std::vector<Long> kOnePassIn200ms = {0, 200, 200};                 // 1.536 MP/s
const std::vector<Long> kFourPassesIn125ms = {0, 30, 60, 90, 120, 125};  // 1,228,800: 9.8304 MP/s

// The windows one after another on a running clock, from tick 1000.
std::vector<Long> OnOneClock(const std::vector<std::vector<Long>>& windows) {
  std::vector<Long> ticks;
  Long origin = 1000;
  for (const auto& window : windows) {
    for (Long tick : window) ticks.push_back(origin + tick);
    origin += window.back();
  }
  return ticks;
}

class Measure : public testing::Test {
 protected:
  int Run(int runs, bool json) {
    MeasureOptions options;
    options.runs = runs;
    options.json = json;
    return RunMeasure(options, rig, out, errors);
  }
  std::vector<std::string> OutLines() const { return SplitLines(out.str()); }

  sim::SimRuntime sim;
  std::shared_ptr<sim::SimSurface> surface = sim.NewSurface(rules::SurfaceRole::OffScreen, 640, 480);
  CreatedOnFirstUse<DirectX7> dx{[this] { return sim.NewDirectX7(); }};
  volatile std::sig_atomic_t stopSignal = 0;
  int cpuReadings = 0;
  // CPU 7 at the start of each run and 8 at its end; `onCpuReading` runs at
  // each reading, where a test plays a signal arriving during a run.
  std::function<void(int reading)> onCpuReading = [](int) {};
  MeasureRig rig{*surface, dx,
                 [this] {
                   ++cpuReadings;
                   onCpuReading(cpuReadings);
                   return cpuReadings % 2 == 1 ? 7 : 8;
                 },
                 stopSignal};
  std::ostringstream out;
  std::ostringstream errors;
};

// The worked case. Run 1: windows of 3.072, 6.144 and 1.536 MP/s, the best
// 6.14. Run 2: three windows of one pass in 100 ms, 3.07. Run 3: its best
// window four passes in 125 ms, 9.83.
const std::vector<Long> kThreeRuns =
    OnOneClock({kOnePassIn100ms, kTwoPassesIn100ms, kOnePassIn200ms, kOnePassIn100ms, kOnePassIn100ms, kOnePassIn100ms,
                kOnePassIn200ms, kFourPassesIn125ms, kOnePassIn100ms});

TEST_F(Measure, PrintsEachRunsFigureAsTheProgramShowsItThenMinMedianMax) {
  sim.ScriptTicks(kThreeRuns);

  EXPECT_EQ(Run(3, false), 0);

  EXPECT_THAT(OutLines(), ElementsAre("Maximum possible throughput: 6.14 MegaPixels/second",
                                      "Maximum possible throughput: 3.07 MegaPixels/second",
                                      "Maximum possible throughput: 9.83 MegaPixels/second",
                                      "3 runs: min 3.07, median 6.14, max 9.83 MegaPixels/second"));
  EXPECT_EQ(errors.str(), "");
  // The benchmark's own calls, nothing else: 9 windows, 1 + 2 + 1, 1 + 1 +
  // 1 and 1 + 4 + 1 passes.
  EXPECT_EQ(sim.CountOf("Lock"), 9);
  EXPECT_EQ(sim.CountOf("Unlock"), 9);
  EXPECT_EQ(sim.CountOf("SetLockedPixel"), 13LL * 640 * 480);
  EXPECT_FALSE(surface->Pixels().IsLocked());
}

TEST_F(Measure, JsonHoldsEachWindowsPassesAndMillisecondsAndTheCpus) {
  sim.ScriptTicks(kThreeRuns);

  EXPECT_EQ(Run(3, true), 0);

  EXPECT_EQ(out.str(),
            "{\"unit\":\"MegaPixels/second\",\"runs_asked\":3,\"runs_done\":3,\"stopped_by\":null,\"runs\":["
            "{\"figure\":6.14,\"cpu_start\":7,\"cpu_end\":8,\"windows\":[{\"passes\":1,\"milliseconds\":100},"
            "{\"passes\":2,\"milliseconds\":100},{\"passes\":1,\"milliseconds\":200}]},"
            "{\"figure\":3.07,\"cpu_start\":7,\"cpu_end\":8,\"windows\":[{\"passes\":1,\"milliseconds\":100},"
            "{\"passes\":1,\"milliseconds\":100},{\"passes\":1,\"milliseconds\":100}]},"
            "{\"figure\":9.83,\"cpu_start\":7,\"cpu_end\":8,\"windows\":[{\"passes\":1,\"milliseconds\":200},"
            "{\"passes\":4,\"milliseconds\":125},{\"passes\":1,\"milliseconds\":100}]}],"
            "\"min\":3.07,\"median\":6.14,\"max\":9.83}\n");
}

struct MedianCase {
  const char* name;
  std::vector<std::vector<Long>> windows;  // three a run
  std::string summary;
};

void PrintTo(const MedianCase& row, std::ostream* os) { *os << row.name; }

class MeasureSummary : public Measure, public testing::WithParamInterface<MedianCase> {};

TEST_P(MeasureSummary, IsTheMinimumMedianAndMaximumOfTheFigures) {
  const MedianCase& row = GetParam();
  sim.ScriptTicks(OnOneClock(row.windows));

  EXPECT_EQ(Run(static_cast<int>(row.windows.size() / 3), false), 0);

  ASSERT_FALSE(OutLines().empty());
  EXPECT_EQ(OutLines().back(), row.summary);
}

INSTANTIATE_TEST_SUITE_P(Runs, MeasureSummary,
                         testing::Values(MedianCase{"OneRun",
                                                    {kOnePassIn100ms, kOnePassIn100ms, kOnePassIn100ms},
                                                    "1 run: min 3.07, median 3.07, max 3.07 MegaPixels/second"},
                                         // An even count: the mean of the middle two, 4.605 rounded up.
                                         MedianCase{"TwoRuns",
                                                    {kOnePassIn100ms, kOnePassIn100ms, kOnePassIn100ms,
                                                     kTwoPassesIn100ms, kOnePassIn200ms, kOnePassIn200ms},
                                                    "2 runs: min 3.07, median 4.61, max 6.14 MegaPixels/second"},
                                         // Four runs, the figures out of order: 6.14, 1.54, 9.83, 3.07.
                                         MedianCase{
                                             "FourRunsOutOfOrder",
                                             {kTwoPassesIn100ms, kOnePassIn200ms, kOnePassIn200ms, kOnePassIn200ms,
                                              kOnePassIn200ms, kOnePassIn200ms, kFourPassesIn125ms, kOnePassIn200ms,
                                              kOnePassIn200ms, kOnePassIn100ms, kOnePassIn200ms, kOnePassIn200ms},
                                             "4 runs: min 1.54, median 4.61, max 9.83 MegaPixels/second"}),
                         [](const testing::TestParamInfo<MedianCase>& row) { return std::string(row.param.name); });

// Ctrl+C and the terminal closed (SIGHUP) stop the series alike: after the
// run under way, with the lines of what was measured and 128 + the number.
class SignalDuringARun : public Measure, public testing::WithParamInterface<int> {};

TEST_P(SignalDuringARun, StopsAfterItWithWhatWasMeasured) {
  const int signal = GetParam();
  sim.ScriptTicks(kThreeRuns);
  onCpuReading = [this, signal](int reading) {
    if (reading == 3) stopSignal = signal;  // the start of the second run
  };

  EXPECT_EQ(Run(3, false), 128 + signal);

  EXPECT_THAT(OutLines(), ElementsAre("Maximum possible throughput: 6.14 MegaPixels/second",
                                      "Maximum possible throughput: 3.07 MegaPixels/second",
                                      std::string("2 of 3 runs (stopped by SIG") + sigabbrev_np(signal) +
                                          "): min 3.07, median 4.61, max 6.14 MegaPixels/second"));
  EXPECT_EQ(sim.CountOf("Lock"), 6);
  EXPECT_EQ(errors.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringARun, testing::Values(SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& row) { return std::string(sigabbrev_np(row.param)); });

TEST_F(Measure, ASignalDuringTheLastRunStopsNothing) {
  sim.ScriptTicks(kThreeRuns);
  onCpuReading = [this](int reading) {
    if (reading == 5) stopSignal = SIGTERM;  // the start of the third run
  };

  EXPECT_EQ(Run(3, true), 0);

  EXPECT_THAT(out.str(), HasSubstr("\"runs_asked\":3,\"runs_done\":3,\"stopped_by\":null,"));
}

TEST_F(Measure, JsonAfterAStopSaysWhichSignal) {
  sim.ScriptTicks(kThreeRuns);
  stopSignal = SIGTERM;  // before the first run: that one is still made

  EXPECT_EQ(Run(3, true), 128 + SIGTERM);

  EXPECT_THAT(out.str(), StartsWith("{\"unit\":\"MegaPixels/second\",\"runs_asked\":3,\"runs_done\":1,"
                                    "\"stopped_by\":\"SIGTERM\",\"runs\":[{\"figure\":6.14,"));
  EXPECT_THAT(out.str(), HasSubstr("\"min\":6.14,\"median\":6.14,\"max\":6.14}\n"));
}

// SIGHUP as one whole JSON object too.
TEST_F(Measure, SighupStopsAfterTheRunUnderWayWithAWholeJsonObject) {
  sim.ScriptTicks(kThreeRuns);
  onCpuReading = [this](int reading) {
    if (reading == 3) stopSignal = SIGHUP;
  };

  EXPECT_EQ(Run(3, true), 128 + SIGHUP);

  EXPECT_THAT(out.str(), StartsWith("{\"unit\":\"MegaPixels/second\",\"runs_asked\":3,\"runs_done\":2,"
                                    "\"stopped_by\":\"SIGHUP\",\"runs\":[{\"figure\":6.14,"));
  EXPECT_THAT(out.str(), HasSubstr("\"min\":3.07,\"median\":4.61,\"max\":6.14}\n"));
  EXPECT_EQ(errors.str(), "");
}

struct Failure {
  const char* name;
  std::function<void(sim::SimRuntime&)> script;
  int linesBefore;  // figure lines printed before the failure
  const char* names;
};

void PrintTo(const Failure& row, std::ostream* os) { *os << row.name; }

class MeasureFailure : public Measure, public testing::WithParamInterface<Failure> {};

TEST_P(MeasureFailure, IsOneLineAndStatus1WithTheSurfaceUnlocked) {
  const Failure& row = GetParam();
  sim.ScriptTicks(kThreeRuns);
  row.script(sim);

  EXPECT_EQ(Run(3, false), 1);

  EXPECT_EQ(static_cast<int>(OutLines().size()), row.linesBefore);
  EXPECT_THAT(SplitLines(errors.str()), ElementsAre(StartsWith("sparkvale: fatal error: ")));
  EXPECT_THAT(errors.str(), HasSubstr(row.names));
  EXPECT_FALSE(surface->Pixels().IsLocked());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureFailure,
    testing::Values(
        // Inside the first run's first window, with the lock held.
        Failure{"TickAfterAPass", [](sim::SimRuntime& s) { s.FailCall("TickCount", 2); }, 0, "TickCount"},
        // The second run's first lock.
        Failure{"LockInTheSecondRun", [](sim::SimRuntime& s) { s.FailCall("Lock", 4); }, 1, "Lock"},
        // A clock that does not move: the division by zero.
        Failure{"ClockStands",
                [](sim::SimRuntime& s) {
                  s.ScriptTicks({5});
                  s.SetTickStep(0);
                },
                0, "division"}),
    [](const testing::TestParamInfo<Failure>& row) { return std::string(row.param.name); });

TEST_F(Measure, AFailedWriteOfTheFiguresIsOneLineAndStatus1) {
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "lines");
    sim::SimRuntime fresh;
    auto freshSurface = fresh.NewSurface(rules::SurfaceRole::OffScreen, 640, 480);
    CreatedOnFirstUse<DirectX7> freshDx{[&fresh] { return fresh.NewDirectX7(); }};
    fresh.ScriptTicks(kThreeRuns);
    MeasureRig freshRig{*freshSurface, freshDx, [] { return 0; }, stopSignal};
    FailingBuffer disk(ENOSPC);
    std::ostream full(&disk);
    std::ostringstream said;
    MeasureOptions options;
    options.runs = 3;
    options.json = json;

    EXPECT_EQ(RunMeasure(options, freshRig, full, said), 1);

    EXPECT_EQ(said.str(), "sparkvale: cannot write the figures to standard output: No space left on device\n");
    // The lines stop at the first failed one; the JSON is written at the end.
    EXPECT_EQ(fresh.CountOf("Lock"), json ? 9 : 3);
  }
}

}  // namespace
}  // namespace sparkvale
