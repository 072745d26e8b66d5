// The fill-rate benchmark at start-up, with scripted tick counts: its figure,
// the order and value of its writes, and the ways it fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/benchmark_windows.h"
#include "support/fatal_report.h"
#include "support/form_fixture.h"
#include "support/known_calls.h"

namespace sparkvale {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

constexpr long long kPass = 640 * 480;  // writes in one pass over the surface
const std::string kLock = "offscreen3.Lock([0 0 640 480], 1, 0)";
const std::string kUnlock = "offscreen3.Unlock([0 0 640 480])";

// The ticks of one window (start, after each pass, after the unlock), moved
// by `offset` milliseconds modulo 2^32 as the system's tick count runs.
std::vector<Long> Shifted(const std::vector<Long>& window, std::uint32_t offset) {
  std::vector<Long> ticks;
  for (Long tick : window) ticks.push_back(static_cast<Long>(static_cast<std::uint32_t>(tick) + offset));
  return ticks;
}

// The same window `kBenchmarkWindows` times, each starting where the last one ended.
std::vector<Long> EveryWindowAlike(const std::vector<Long>& window) {
  const std::uint32_t span = static_cast<std::uint32_t>(window.back()) - static_cast<std::uint32_t>(window.front());
  std::vector<Long> ticks;
  for (int i = 0; i < kBenchmarkWindows; ++i) {
    const auto shifted = Shifted(window, span * static_cast<std::uint32_t>(i));
    ticks.insert(ticks.end(), shifted.begin(), shifted.end());
  }
  return ticks;
}

// Lock, the tick readings, Unlock and the last reading of one window.
std::vector<std::string> WindowCalls(const std::vector<Long>& window) {
  std::vector<std::string> calls{kLock};
  for (std::size_t i = 0; i + 1 < window.size(); ++i) calls.push_back("TickCount() = " + std::to_string(window[i]));
  calls.push_back(kUnlock);
  calls.push_back("TickCount() = " + std::to_string(window.back()));
  return calls;
}

struct Measurement {
  const char* name;
  std::vector<Long> window;  // start, after each pass, after the unlock
  Single figure;             // MegaPixels per second, two decimals
};

void PrintTo(const Measurement& row, std::ostream* out) { *out << row.name; }

class Benchmark : public FormFixture, public testing::WithParamInterface<Measurement> {};

TEST_P(Benchmark, FillsPassAfterPassUntil100msInEachWindowThenStoresTheFigure) {
  const Measurement& m = GetParam();
  const std::vector<Long> ticks = EveryWindowAlike(m.window);
  sim.ScriptTicks(ticks);

  ASSERT_EQ(RunAndClickAtPump(1), 0) << errors.str();

  const long long passes = static_cast<long long>(m.window.size()) - 2;
  std::vector<std::string> expected;
  for (std::size_t w = 0; w < kBenchmarkWindows; ++w) {
    const std::vector<Long> window(ticks.begin() + static_cast<std::ptrdiff_t>(w * m.window.size()),
                                   ticks.begin() + static_cast<std::ptrdiff_t>((w + 1) * m.window.size()));
    const auto calls = WindowCalls(window);
    expected.insert(expected.end(), calls.begin(), calls.end());
  }
  const auto calls = CallsFrom(kLock);
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              ElementsAreArray(expected));
  EXPECT_EQ(sim.CountOf("SetLockedPixel"), kBenchmarkWindows * passes * kPass);
  EXPECT_EQ(form.MaxThroughput, m.figure);
  ASSERT_TRUE(form.WorkSurface);
  EXPECT_EQ(NonZeroPixels(*form.WorkSurface), 0);
}

constexpr Long kNearLongTop = 2147483600;  // 48 ms below the top of the Long range

INSTANTIATE_TEST_SUITE_P(
    Ticks, Benchmark,
    testing::Values(
        // The worked figures: 307,200 writes in 1,000 ms is 0.3072 MP/s, in
        // 1,536 ms 0.2 MP/s.
        Measurement{"OnePassOf1000ms", {0, 1000, 1000}, 0.31f}, Measurement{"OnePassOf1536ms", {0, 1536, 1536}, 0.2f},
        // The elapsed time runs to the tick after the unlock.
        Measurement{"UnlockIsTimed", {0, 1000, 1536}, 0.2f},
        // 3 passes, 921,600 writes, in 100 ms: 9.216 MP/s.
        Measurement{"StopsOnceAt100ms", {-50, -20, 20, 50, 50}, 9.22f},
        // 4 passes, 1,228,800 writes, in 125 ms: 9.8304 MP/s.
        Measurement{"FastClock", {0, 30, 60, 90, 120, 125}, 9.83f},
        // 2 passes, 614,400 writes, in 100 ms: 6.144 MP/s.
        Measurement{"ClockStillAt99msAfterAPass", {1000, 1099, 1100, 1100}, 6.14f},
        // The tick count passes the top of the Long range 48 ms into the
        // window: 50 ms after one pass, 100 ms after the second.
        Measurement{"WindowAcrossTheLongTop", {kNearLongTop, -2147483646, -2147483596, -2147483596}, 6.14f}),
    [](const testing::TestParamInfo<Measurement>& row) { return std::string(row.param.name); });

// Windows of 3.07 (one pass in 100 ms), 6.14 (two passes in 100 ms) and
// 1.54 MP/s (one pass in 200 ms), in each order of interest.
struct WindowOrder {
  const char* name;
  std::vector<std::vector<Long>> windows;
};

void PrintTo(const WindowOrder& row, std::ostream* out) { *out << row.name; }

class BestWindow : public FormFixture, public testing::WithParamInterface<WindowOrder> {};

TEST_P(BestWindow, IsTheFigureWhereverItComes) {
  std::vector<Long> ticks;
  std::uint32_t offset = 5'000'000;
  for (const auto& window : GetParam().windows) {
    const auto shifted = Shifted(window, offset);
    ticks.insert(ticks.end(), shifted.begin(), shifted.end());
    offset += static_cast<std::uint32_t>(window.back());
  }
  sim.ScriptTicks(ticks);

  ASSERT_EQ(RunAndClickAtPump(1), 0) << errors.str();

  EXPECT_EQ(form.MaxThroughput, 6.14f);
  EXPECT_EQ(sim.CountOf("Lock"), kBenchmarkWindows);
  EXPECT_EQ(sim.CountOf("SetLockedPixel"), 4 * kPass);
}

const std::vector<Long> kSlow = {0, 200, 200};
const std::vector<Long> kMiddling = {0, 100, 100};
const std::vector<Long> kFast = {0, 50, 100, 100};
INSTANTIATE_TEST_SUITE_P(Orders, BestWindow,
                         testing::Values(WindowOrder{"First", {kFast, kMiddling, kSlow}},
                                         WindowOrder{"Middle", {kSlow, kFast, kMiddling}},
                                         WindowOrder{"Last", {kMiddling, kSlow, kFast}}),
                         [](const testing::TestParamInfo<WindowOrder>& row) { return std::string(row.param.name); });

// A clock that moves, but so little that 1000 passes take 50 ms: the
// figure comes from the 50 ms, and the program goes on to its frames.
class PassBound : public FormFixture {};

TEST_F(PassBound, WithTheClockMovingGivesTheFigureOfTheTimeThatPassed) {
  std::vector<Long> ticks{0};
  for (Long pass = 1; pass <= 1000; ++pass) ticks.push_back(pass / 20);  // 50 after the last pass
  ticks.push_back(50);
  for (Long tick : {50, 150, 150, 150, 250, 250}) ticks.push_back(tick);  // two windows of 3.07 MP/s
  sim.ScriptTicks(ticks);

  ASSERT_EQ(RunAndClickAtPump(2), 0) << errors.str();

  // 307,200,000 writes in 50 ms: 6,144,000 pixels per millisecond.
  EXPECT_EQ(form.MaxThroughput, 6144.0f);
  EXPECT_EQ(sim.CountOf("SetLockedPixel"), 1002 * kPass + sim.CountOf("Flip") * kStarPixelsPerFrame);
  EXPECT_GE(sim.CountOf("Flip"), 1);
  EXPECT_TRUE(sim.DisplayGivenBack());
}

struct WriteOrder {
  long long nth;  // counting from 1 over all passes
  Long x;
  Long y;
};

void PrintTo(const WriteOrder& w, std::ostream* out) {
  *out << "write " << w.nth << " at (" << w.x << ", " << w.y << ")";
}

class WriteOrderCase : public FormFixture, public testing::WithParamInterface<WriteOrder> {};

TEST_P(WriteOrderCase, FillsColumnByColumnWithValueZero) {
  const WriteOrder& w = GetParam();
  sim.ScriptTicks({0, 0, 0});  // a second pass is needed
  sim.FailCall("SetLockedPixel", static_cast<int>(w.nth));

  EXPECT_EQ(RunToEnd(), 0) << errors.str();

  EXPECT_THAT(
      LinesOf(Only(sim.Records(), {"SetLockedPixel"})),
      ElementsAre("offscreen3.SetLockedPixel(" + std::to_string(w.x) + ", " + std::to_string(w.y) + ", 0) -> fails"));
  EXPECT_EQ(sim.CountOf("SetLockedPixel"), w.nth);
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteOrderCase,
                         testing::Values(WriteOrder{1, 0, 0}, WriteOrder{2, 0, 1}, WriteOrder{480, 0, 479},
                                         WriteOrder{481, 1, 0}, WriteOrder{kPass, 639, 479},
                                         WriteOrder{kPass + 1, 0, 0}, WriteOrder{kPass + 482, 1, 1}));

struct Failure {
  const char* name;
  std::function<void(sim::SimRuntime&)> script;
  int unlocks;                           // Unlock calls, the failing ones included
  std::optional<long long> writes = {};  // SetLockedPixel calls, where it matters
  const char* fatalIn = nullptr;         // the operation the fatal report names, if fatal
  const char* cause = nullptr;           // and the error the handler was handling then
};

void PrintTo(const Failure& row, std::ostream* out) { *out << row.name; }

class BenchmarkFailure : public FormFixture, public testing::WithParamInterface<Failure> {};

TEST_P(BenchmarkFailure, EndsTheProgramWithTheDisplayGivenBackBeforeAnyFrame) {
  const Failure& f = GetParam();
  f.script(sim);
  // A figure of its own, so that a failed measurement writing any figure
  // shows.
  constexpr Single kFigureBefore = 123.25f;
  form.MaxThroughput = kFigureBefore;

  const int status = RunToEnd();

  if (f.fatalIn) {
    EXPECT_EQ(status, 1);
    EXPECT_THAT(errors.str(), IsOneFatalLine(f.fatalIn));
  } else {
    EXPECT_EQ(status, 0);
    EXPECT_THAT(errors.str(), IsEmpty());
  }
  // Unlocked, unless the display failed every unlock.
  ASSERT_TRUE(form.WorkSurface);
  if (!f.fatalIn || f.cause) {
    EXPECT_FALSE(AsSim(*form.WorkSurface).Pixels().IsLocked());
  }
  if (f.cause) {
    EXPECT_THAT(errors.str(), HasSubstr(std::string("while handling ") + f.cause));
  }
  EXPECT_EQ(sim.CountOf("Unlock"), f.unlocks);
  const auto unlocks = LinesOf(Only(sim.Records(), {"Unlock"}));
  EXPECT_THAT(unlocks, Each(StartsWith(kUnlock)));
  if (f.writes) {
    EXPECT_EQ(sim.CountOf("SetLockedPixel"), *f.writes);
  }
  EXPECT_EQ(form.MaxThroughput, kFigureBefore);
  // The set-up is abandoned: no colour factors, no frame.
  EXPECT_EQ(sim.CountOf("GetPixelFormat"), 0);
  EXPECT_EQ(sim.CountOf("PumpMessages"), 0);
  EXPECT_EQ(sim.CountOf("BltFast"), 0);
  EXPECT_EQ(sim.CountOf("Flip"), 0);
  EXPECT_THAT(Last(sim.Lines(), 2), ElementsAreArray(kGiveBack));
  EXPECT_TRUE(sim.DisplayGivenBack());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BenchmarkFailure,
    testing::Values(
        // The handler always unlocks. Where no lock is held (the lock failed,
        // or the window had unlocked already) the display refuses that
        // unlock, and the refusal is fatal, naming the error it came from.
        Failure{"Lock", [](sim::SimRuntime& s) { s.FailCall("Lock", 1); }, 1, 0, "Unlock", "display failure in Lock"},
        Failure{"SetLockedPixel", [](sim::SimRuntime& s) { s.FailCall("SetLockedPixel", 1000); }, 1, 1000},
        // The failed unlock left the lock held: the handler unlocks again.
        Failure{"Unlock", [](sim::SimRuntime& s) { s.FailCall("Unlock", 1); }, 2, kPass},
        Failure{"StartTick", [](sim::SimRuntime& s) { s.FailCall("TickCount", 1); }, 1, 0},
        Failure{"TickAfterAPass", [](sim::SimRuntime& s) { s.FailCall("TickCount", 2); }, 1, kPass},
        Failure{"TickAfterTheUnlock", [](sim::SimRuntime& s) { s.FailCall("TickCount", 3); }, 2, kPass, "Unlock",
                "display failure in TickCount"},
        // A clock that never advances: bounded at 1000 passes.
        Failure{"ClockNeverAdvances",
                [](sim::SimRuntime& s) {
                  s.ScriptTicks({0});
                  s.SetTickStep(0);
                },
                2, 1000 * kPass, "Unlock", "division by zero"},
        // The second window: its lock, and its last tick reading.
        Failure{"LockOfTheSecondWindow", [](sim::SimRuntime& s) { s.FailCall("Lock", 2); }, 2, kPass, "Unlock",
                "display failure in Lock"},
        Failure{"TickAfterTheSecondWindowsUnlock", [](sim::SimRuntime& s) { s.FailCall("TickCount", 6); }, 3, 2 * kPass,
                "Unlock", "display failure in TickCount"},
        // A clock that went back to the start tick: division by zero, in the
        // first window or in the last.
        Failure{"ZeroElapsed",
                [](sim::SimRuntime& s) {
                  s.ScriptTicks({0, 100, 0});  // back to the start in the first window
                },
                2, kPass, "Unlock", "division by zero"},
        Failure{"ZeroElapsedInTheLastWindow",
                [](sim::SimRuntime& s) {
                  s.ScriptTicks({0, 100, 100, 100, 200, 200, 200, 300, 200});  // back in the last
                },
                4, 3 * kPass, "Unlock", "division by zero"},
        // A failure of the handler's own unlock is not handled again.
        Failure{"HandlersUnlockFails",
                [](sim::SimRuntime& s) {
                  s.FailCall("Unlock", 1);
                  s.FailCall("Unlock", 2);
                },
                2, kPass, "Unlock"}),
    [](const testing::TestParamInfo<Failure>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace sparkvale
