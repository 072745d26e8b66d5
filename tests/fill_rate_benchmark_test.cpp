// The fill-rate benchmark at start-up, with scripted tick counts: its figure,
// the order and value of its writes, and the ways it fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "form_fixture.h"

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

// The lines of the recorded calls of `operation`.
std::vector<std::string> LinesOfCalls(const sim::SimRuntime& sim, const std::string& operation) {
  sim::CallLog found;
  for (const sim::CallRecord& record : sim.Records()) {
    if (record.operation == operation) found.push_back(record);
  }
  return LinesOf(found);
}

struct Measurement {
  const char* name;
  std::vector<Long> ticks;  // start, after each pass, after the unlock
  Single figure;            // MegaPixels per second, two decimals
};

void PrintTo(const Measurement& row, std::ostream* out) { *out << row.name; }

class Benchmark : public FormFixture, public testing::WithParamInterface<Measurement> {};

TEST_P(Benchmark, FillsPassAfterPassUntil100msThenStoresTheFigure) {
  const Measurement& m = GetParam();
  sim.ScriptTicks(m.ticks);

  ASSERT_EQ(RunAndClickAtPump(1), 0) << errors.str();

  const long long passes = static_cast<long long>(m.ticks.size()) - 2;
  std::vector<std::string> expected{kLock};
  for (std::size_t i = 0; i + 1 < m.ticks.size(); ++i)
    expected.push_back("TickCount() = " + std::to_string(m.ticks[i]));
  expected.push_back(kUnlock);
  expected.push_back("TickCount() = " + std::to_string(m.ticks.back()));
  const auto calls = CallsFrom(kLock);
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              ElementsAreArray(expected));
  EXPECT_EQ(sim.CountOf("SetLockedPixel"), passes * kPass);
  EXPECT_EQ(form.MaxThroughput, m.figure);
  ASSERT_TRUE(form.WorkSurface);
  EXPECT_EQ(NonZeroPixels(*form.WorkSurface), 0);
}

INSTANTIATE_TEST_SUITE_P(Ticks, Benchmark,
                         testing::Values(
                             // The worked figures: 307,200 writes in 1,000 ms is 0.3072 MP/s, in
                             // 1,536 ms 0.2 MP/s.
                             Measurement{"OnePassOf1000ms", {0, 1000, 1000}, 0.31f},
                             Measurement{"OnePassOf1536ms", {0, 1536, 1536}, 0.2f},
                             // The elapsed time runs to the tick after the unlock.
                             Measurement{"UnlockIsTimed", {0, 1000, 1536}, 0.2f},
                             // 3 passes, 921,600 writes, in 100 ms: 9.216 MP/s.
                             Measurement{"StopsOnceAt100ms", {-50, -20, 20, 50, 50}, 9.22f},
                             // 4 passes, 1,228,800 writes, in 125 ms: 9.8304 MP/s.
                             Measurement{"FastClock", {0, 30, 60, 90, 120, 125}, 9.83f},
                             // 2 passes, 614,400 writes, in 100 ms: 6.144 MP/s.
                             Measurement{"ClockStillAt99msAfterAPass", {1000, 1099, 1100, 1100}, 6.14f}),
                         [](const testing::TestParamInfo<Measurement>& row) { return std::string(row.param.name); });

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

  EXPECT_THAT(LinesOfCalls(sim, "SetLockedPixel"), ElementsAre("offscreen3.SetLockedPixel(" + std::to_string(w.x) +
                                                               ", " + std::to_string(w.y) + ", 0) -> fails"));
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
};

void PrintTo(const Failure& row, std::ostream* out) { *out << row.name; }

class BenchmarkFailure : public FormFixture, public testing::WithParamInterface<Failure> {};

TEST_P(BenchmarkFailure, EndsTheProgramWithTheDisplayGivenBackBeforeAnyFrame) {
  const Failure& f = GetParam();
  f.script(sim);

  const int status = RunToEnd();

  if (f.fatalIn) {
    EXPECT_EQ(status, 1);
    EXPECT_THAT(errors.str(), StartsWith("sparkvale: fatal error: "));
    EXPECT_THAT(errors.str(), HasSubstr(f.fatalIn));
  } else {
    EXPECT_EQ(status, 0);
    EXPECT_THAT(errors.str(), IsEmpty());
    ASSERT_TRUE(form.WorkSurface);
    EXPECT_FALSE(AsSim(*form.WorkSurface).Pixels().IsLocked());
  }
  EXPECT_EQ(sim.CountOf("Unlock"), f.unlocks);
  const auto unlocks = LinesOfCalls(sim, "Unlock");
  EXPECT_THAT(unlocks, Each(StartsWith(kUnlock)));
  if (f.writes) {
    EXPECT_EQ(sim.CountOf("SetLockedPixel"), *f.writes);
  }
  EXPECT_EQ(form.MaxThroughput, 0.0f);
  // The set-up is abandoned: no colour factors, no frame.
  EXPECT_EQ(sim.CountOf("GetPixelFormat"), 0);
  EXPECT_EQ(sim.CountOf("PumpMessages"), 0);
  EXPECT_EQ(sim.CountOf("BltFast"), 0);
  EXPECT_EQ(sim.CountOf("Flip"), 0);
  EXPECT_THAT(Last(sim.Lines(), 2), ElementsAre("RestoreDisplayMode()", "SetCooperativeLevel(4660, 8)"));
  EXPECT_TRUE(sim.DisplayGivenBack());
}

constexpr Long kNearLongTop = 2147483000;

INSTANTIATE_TEST_SUITE_P(
    Cases, BenchmarkFailure,
    testing::Values(
        // No lock was taken, so there is none to give back.
        Failure{"Lock", [](sim::SimRuntime& s) { s.FailCall("Lock", 1); }, 0, 0},
        Failure{"SetLockedPixel", [](sim::SimRuntime& s) { s.FailCall("SetLockedPixel", 1000); }, 1, 1000},
        // The failed unlock left the lock held: the handler unlocks again.
        Failure{"Unlock", [](sim::SimRuntime& s) { s.FailCall("Unlock", 1); }, 2, kPass},
        Failure{"StartTick", [](sim::SimRuntime& s) { s.FailCall("TickCount", 1); }, 1, 0},
        Failure{"TickAfterAPass", [](sim::SimRuntime& s) { s.FailCall("TickCount", 2); }, 1, kPass},
        // Already unlocked: the handler does not unlock a second time.
        Failure{"TickAfterTheUnlock", [](sim::SimRuntime& s) { s.FailCall("TickCount", 3); }, 1, kPass},
        // A clock that never advances: bounded at 1000 passes.
        Failure{"ClockNeverAdvances",
                [](sim::SimRuntime& s) {
                  s.ScriptTicks({0});
                  s.SetTickStep(0);
                },
                1, 1000 * kPass},
        // The tick count wraps past the Long top: the subtraction overflows,
        // at the check after a pass or at the final reading.
        Failure{"ElapsedOverflowsAfterAPass",
                [](sim::SimRuntime& s) {
                  s.ScriptTicks({kNearLongTop, -kNearLongTop});
                },
                1, kPass},
        Failure{"ElapsedOverflowsAfterTheUnlock",
                [](sim::SimRuntime& s) {
                  s.ScriptTicks({kNearLongTop, kNearLongTop + 600, -kNearLongTop});
                },
                1, kPass},
        // A clock that went back to the start tick: division by zero.
        Failure{"ZeroElapsed",
                [](sim::SimRuntime& s) {
                  s.ScriptTicks({0, 100, 0});
                },
                1, kPass},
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
