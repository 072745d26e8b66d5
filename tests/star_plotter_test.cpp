// The star plotter: four stars of 13 pixels a call under one lock, their
// places and colours, the dimmed rings, the pixels-per-second window, and the
// errors its handler deals with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/errors.h"
#include "platform/random_source.h"
#include "support/form_fixture.h"
#include "support/known_calls.h"

namespace sparkvale {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

const std::string kLock = "offscreen1.Lock([0 0 640 480], 1, 0)";
const std::string kUnlock = "offscreen1.Unlock([0 0 640 480])";
// The writes of one call, as a count of records.
constexpr auto kStars = static_cast<std::size_t>(kStarPixelsPerFrame);

struct Write {
  Long x;
  Long y;
  Long value;
  auto operator<=>(const Write&) const = default;
};

void PrintTo(const Write& w, std::ostream* out) { *out << "(" << w.x << ", " << w.y << ") = " << w.value; }

// The pixel writes among `calls` that took effect, in order.
std::vector<Write> WritesIn(const sim::CallLog& calls) {
  std::vector<Write> writes;
  for (const sim::CallRecord& call : calls) {
    if (call.operation == "SetLockedPixel" && !call.failed)
      writes.push_back({call.values[0], call.values[1], call.values[2]});
  }
  return writes;
}

std::vector<std::string> WithoutPixelWrites(const sim::CallLog& calls) {
  return LinesOf(Except(calls, {"SetLockedPixel"}));
}

// --- The rules a star follows, written out from the tables ---

// 5-6-5: red ÷ 8 × 2048, green ÷ 4 × 32, blue ÷ 8.
Long Pack565(Long red, Long green, Long blue) { return (red / 8) * 2048 + (green / 4) * 32 + blue / 8; }

// A channel of ring 1 and of ring 2, by the centre's value.
Long Ring1(Long v) { return v >= 22 ? v - 10 : v; }
Long Ring2(Long v) { return v >= 22 ? v - 20 : v >= 12 ? v - 10 : v; }

struct Offset {
  Long dx;
  Long dy;
  int ring;  // 0 centre, 1, 2
};
// The 13 pixels of a star in the order they are written.
constexpr Offset kStar[] = {{0, 0, 0},  {-1, 0, 1}, {1, 0, 1},   {0, -1, 1}, {0, 1, 1},  {-2, 0, 2}, {2, 0, 2},
                            {0, -2, 2}, {0, 2, 2},  {-1, -1, 2}, {1, 1, 2},  {1, -1, 2}, {-1, 1, 2}};

Long Channel(Single draw) { return static_cast<Long>(std::floor(static_cast<double>(draw) * 255.0)); }
Long Coordinate(Single draw, double span) {
  return static_cast<Long>(std::floor(static_cast<double>(draw) * span)) + 4;
}

// The writes of one call (kStarPixelsPerFrame), from the run-time random source's own draws:
// a re-seed from the timer before each star, then red, green, blue, X, Y.
std::vector<Write> ExpectedCall(RandomSource& draws, double timer) {
  std::vector<Write> writes;
  for (int star = 0; star < 4; ++star) {
    draws.Reseed(timer);
    const Long red = Channel(draws.Next());
    const Long green = Channel(draws.Next());
    const Long blue = Channel(draws.Next());
    const Long x = Coordinate(draws.Next(), 630.0);
    const Long y = Coordinate(draws.Next(), 470.0);
    const Long colours[] = {Pack565(red, green, blue), Pack565(Ring1(red), Ring1(green), Ring1(blue)),
                            Pack565(Ring2(red), Ring2(green), Ring2(blue))};
    for (const Offset& o : kStar) writes.push_back({x + o.dx, y + o.dy, colours[o.ring]});
  }
  return writes;
}

// A form with its work surface and 5-6-5 colour factors, as the start-up
// sequence leaves it; every pixel write is logged.
class StarPlotter : public testing::Test {
 protected:
  void SetUp() override {
    form.Dx.Get();
    work = sim.NewSurface(rules::SurfaceRole::OffScreen, 640, 480);
    form.WorkSurface = work;
    form.RedDiv = 8;
    form.RedMul = 2048;
    form.GreenDiv = 4;
    form.GreenMul = 32;
    form.BlueDiv = 8;
    form.BlueMul = 1;
    sim.LogPixelWrites(true);
  }

  // Calls recorded while `action` runs.
  sim::CallLog CallsDuring(const std::function<void()>& action) { return RecordsDuring(sim, action); }

  // Runs `calls` calls, each at its own timer value, and returns their
  // writes.
  std::vector<Write> WritesOfCalls(int calls) {
    return WritesIn(CallsDuring([&] {
      for (int i = 0; i < calls; ++i) {
        sim.SetSystemTimer(3600.0 + i * 0.0625);
        form.ProcessMemory();
      }
    }));
  }

  sim::SimRuntime sim;  // outlives the form and the surface
  Form1 form{sim};
  std::shared_ptr<sim::SimSurface> work;
};

TEST_F(StarPlotter, CallLocksOncePlotsFourStarsOfThirteenPixelsAndUnlocks) {
  const double timer = 43200.25;
  sim.SetSystemTimer(timer);
  sim.ScriptTicks({500, 600});  // below LastTick + 1000: no window closes
  form.PixelCount = 100;
  RandomSource draws;  // the run-time source as it starts

  const auto first = CallsDuring([&] { form.ProcessMemory(); });
  const auto second = CallsDuring([&] { form.ProcessMemory(); });

  EXPECT_THAT(WithoutPixelWrites(first), ElementsAre(kLock, kUnlock, "TickCount() = 500"));
  ASSERT_EQ(first.size(), 3u + kStars);
  for (std::size_t i = 1; i <= kStars; ++i) {
    EXPECT_EQ(first[i].operation, "SetLockedPixel") << i;
    EXPECT_EQ(first[i].surface, "offscreen1") << i;
  }
  EXPECT_THAT(WritesIn(first), ElementsAreArray(ExpectedCall(draws, timer)));
  // The source goes on from where the first call left it.
  EXPECT_THAT(WritesIn(second), ElementsAreArray(ExpectedCall(draws, timer)));
  EXPECT_EQ(form.PixelCount, 100 + 2 * kStarPixelsPerFrame);
  EXPECT_EQ(form.PixelsPerSecond, 0);
  EXPECT_FALSE(work->Pixels().IsLocked());
}

TEST_F(StarPlotter, StarsOfOneCallDifferWhileTheTimerStandsStill) {
  sim.SetSystemTimer(1234.5);

  const auto writes = WritesIn(CallsDuring([&] {
    form.ProcessMemory();
    form.ProcessMemory();
  }));

  ASSERT_EQ(writes.size(), 2u * kStars);
  std::set<std::tuple<Long, Long, Long>> centres;
  for (std::size_t star = 0; star < 8; ++star) {
    const Write& c = writes[star * 13];
    centres.insert({c.x, c.y, c.value});
  }
  EXPECT_EQ(centres.size(), 8u);
}

// Centre value of one channel, and what rings 1 and 2 show of it.
struct Dimming {
  Long centre;
  Long ring1;
  Long ring2;
};

TEST_F(StarPlotter, RingsDimEachChannelByTheTable) {
  // 8 bits a channel: the pixel holds the three values unchanged.
  form.RedDiv = form.GreenDiv = form.BlueDiv = 1;
  form.RedMul = 65536;
  form.GreenMul = 256;
  form.BlueMul = 1;
  const Dimming table[] = {{254, 244, 234}, {22, 12, 2}, {21, 21, 11}, {12, 12, 2}, {11, 11, 11}};

  const auto writes = WritesOfCalls(1000);

  ASSERT_EQ(writes.size() % 13, 0u);
  std::map<Long, std::set<std::pair<Long, Long>>> rings;  // centre value -> (ring 1, ring 2) seen
  for (std::size_t star = 0; star < writes.size(); star += 13) {
    for (int shift : {16, 8, 0}) {
      auto channel = [&](std::size_t i) { return (writes[star + i].value >> shift) & 0xFF; };
      for (std::size_t i = 2; i <= 4; ++i) ASSERT_EQ(channel(i), channel(1)) << "ring 1 of star " << star / 13;
      for (std::size_t i = 6; i <= 12; ++i) ASSERT_EQ(channel(i), channel(5)) << "ring 2 of star " << star / 13;
      rings[channel(0)].insert({channel(1), channel(5)});
    }
  }
  for (const Dimming& row : table) {
    ASSERT_TRUE(rings.contains(row.centre)) << row.centre << " never drawn";
    EXPECT_THAT(rings[row.centre], ElementsAre(std::pair{row.ring1, row.ring2})) << "centre " << row.centre;
  }
  for (const auto& [centre, seen] : rings) {
    EXPECT_LE(centre, 254);
    EXPECT_THAT(seen, ElementsAre(std::pair{Ring1(centre), Ring2(centre)})) << "centre " << centre;
  }
}

TEST_F(StarPlotter, EveryPixelLiesInsideTheTwoPixelMarginAndStarsReachIt) {
  const auto writes = WritesOfCalls(5000);

  ASSERT_EQ(writes.size(), 5000u * kStars);
  const auto [left, right] =
      std::minmax_element(writes.begin(), writes.end(), [](const Write& a, const Write& b) { return a.x < b.x; });
  const auto [top, bottom] =
      std::minmax_element(writes.begin(), writes.end(), [](const Write& a, const Write& b) { return a.y < b.y; });
  // Centres run from 4 to 633 and 4 to 473; the rings reach two further.
  EXPECT_EQ(left->x, 2);
  EXPECT_EQ(right->x, 635);
  EXPECT_EQ(top->y, 2);
  EXPECT_EQ(bottom->y, 475);
}

class FailingThirdStar : public StarPlotter, public testing::WithParamInterface<int> {};

TEST_P(FailingThirdStar, KeepsWhatWasWrittenCountsTwoStarsUnlocksAndLeavesTheWindow) {
  const int failingWrite = GetParam();  // counted from 1 over the call's writes
  sim.FailCall("SetLockedPixel", failingWrite);
  // Were the window examined, it would close.
  form.PixelCount = 1000;
  form.PixelsPerSecond = 77;
  form.LastTick = 1000;
  sim.ScriptTicks({5000});

  const auto calls = CallsDuring([&] { EXPECT_NO_THROW(form.ProcessMemory()); });

  EXPECT_THAT(WithoutPixelWrites(calls), ElementsAre(kLock, kUnlock));
  EXPECT_FALSE(work->Pixels().IsLocked());
  EXPECT_EQ(form.PixelCount, 1000 + 26);
  EXPECT_EQ(form.PixelsPerSecond, 77);
  EXPECT_EQ(form.LastTick, 1000);
  const auto writes = WritesIn(calls);
  ASSERT_EQ(writes.size(), static_cast<std::size_t>(failingWrite - 1));
  std::map<std::pair<Long, Long>, Long> last;  // where stars overlap, the later write wins
  for (const Write& w : writes) last[{w.x, w.y}] = w.value;
  for (const auto& [at, value] : last) EXPECT_EQ(work->Pixels().At(at.first, at.second), value);
}

// The first, a middle and the last pixel of the third star.
INSTANTIATE_TEST_SUITE_P(Writes, FailingThirdStar, testing::Values(27, 33, 39));

TEST_F(StarPlotter, AnUnlockThatFailsInTheHandlerIsRaised) {
  // A write fails with the lock held; the handler's unlock is refused too.
  // Nothing is left to retry it, so the refusal goes up to the caller.
  sim.FailCall("SetLockedPixel", 5);
  sim.FailCall("Unlock", 1);

  std::optional<std::string> failedIn;
  try {
    form.ProcessMemory();
  } catch (const Error& error) {
    failedIn = error.operation();
  }

  EXPECT_EQ(failedIn, "Unlock");
  EXPECT_EQ(sim.CountOf("Unlock"), 1);
}

TEST_F(StarPlotter, ZeroColourDivisorWritesNothingButStillUnlocksEveryCall) {
  form.GreenDiv = 0;  // what a channel mask wider than 8 bits gives

  const auto calls = CallsDuring([&] {
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(form.ProcessMemory());
  });

  EXPECT_THAT(LinesOf(calls), ElementsAre(kLock, kUnlock, kLock, kUnlock, kLock, kUnlock));
  EXPECT_EQ(sim.CountOf("SetLockedPixel"), 0);
  EXPECT_EQ(form.PixelCount, 0);
  EXPECT_EQ(form.PixelsPerSecond, 0);
  EXPECT_FALSE(work->Pixels().IsLocked());
}

struct LockFailure {
  const char* name;
  std::function<void(sim::SimRuntime&, sim::SimSurface&)> script;
  std::function<void(sim::SimSurface&)> heal;
};

void PrintTo(const LockFailure& row, std::ostream* out) { *out << row.name; }

class FailingLock : public StarPlotter, public testing::WithParamInterface<LockFailure> {};

TEST_P(FailingLock, IsHandledAndTheNextCallPlotsAgain) {
  GetParam().script(sim, *work);
  form.PixelCount = 40;

  EXPECT_NO_THROW(form.ProcessMemory());

  EXPECT_EQ(sim.CountOf("SetLockedPixel"), 0);
  EXPECT_EQ(form.PixelCount, 40);
  EXPECT_FALSE(work->Pixels().IsLocked());

  GetParam().heal(*work);
  const auto calls = CallsDuring([&] { EXPECT_NO_THROW(form.ProcessMemory()); });
  EXPECT_EQ(WritesIn(calls).size(), kStars);
  EXPECT_FALSE(work->Pixels().IsLocked());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailingLock,
    testing::Values(LockFailure{"Refused", [](sim::SimRuntime& s, sim::SimSurface&) { s.FailCall("Lock", 1); },
                                [](sim::SimSurface&) {}},
                    LockFailure{"SurfaceLost", [](sim::SimRuntime&, sim::SimSurface& w) { w.SetLost(true); },
                                [](sim::SimSurface& w) { w.SetLost(false); }}),
    [](const testing::TestParamInfo<LockFailure>& row) { return std::string(row.param.name); });

constexpr Long Wrapped(long long ticks) { return static_cast<Long>(static_cast<std::uint32_t>(ticks)); }

struct Window {
  const char* name;
  Long lastTick;
  std::vector<Long> ticks;  // the first reading, and the second if the window closes
  bool closes;
};

void PrintTo(const Window& row, std::ostream* out) { *out << row.name; }

class RateWindow : public StarPlotter, public testing::WithParamInterface<Window> {};

TEST_P(RateWindow, ClosesOnceAThousandMillisecondsHavePassed) {
  const Window& w = GetParam();
  form.LastTick = w.lastTick;
  form.PixelCount = 300;
  form.PixelsPerSecond = 77;
  sim.ScriptTicks(w.ticks);

  const auto calls = CallsDuring([&] { form.ProcessMemory(); });

  std::vector<std::string> reads;
  for (Long tick : w.ticks) reads.push_back("TickCount() = " + std::to_string(tick));
  std::vector<std::string> expected{kLock, kUnlock};
  expected.insert(expected.end(), reads.begin(), reads.end());
  EXPECT_THAT(WithoutPixelWrites(calls), ElementsAreArray(expected));
  if (w.closes) {
    EXPECT_EQ(form.PixelsPerSecond, 300 + kStarPixelsPerFrame);
    EXPECT_EQ(form.PixelCount, 0);
    EXPECT_EQ(form.LastTick, w.ticks.at(1));
  } else {
    EXPECT_EQ(form.PixelsPerSecond, 77);
    EXPECT_EQ(form.PixelCount, 300 + kStarPixelsPerFrame);
    EXPECT_EQ(form.LastTick, w.lastTick);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, RateWindow,
    testing::Values(
        Window{"OneMillisecondShort", 5000, {5999}, false}, Window{"Exactly1000", 5000, {6000, 6004}, true},
        Window{"Later", 5000, {9000, 9001}, true},
        Window{"EndingAtTheLongTop", 2147482647, {2147483647, Wrapped(2147483648LL)}, true},
        Window{"ShortAcrossTheWrap", 2147483000, {Wrapped(2147483000LL + 999)}, false},
        Window{"ExactlyAcrossTheWrap", 2147483000, {Wrapped(2147483000LL + 1000), Wrapped(2147483000LL + 1006)}, true},
        Window{"AfterTheWrap",
               Wrapped(2147483000LL + 1006),
               {Wrapped(2147483000LL + 2006), Wrapped(2147483000LL + 2007)},
               true}),
    [](const testing::TestParamInfo<Window>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace sparkvale
