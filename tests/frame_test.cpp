// Frames: the wait for the full screen, the recovery after losing it, the
// picture and its two lines of figures, nested frames, and failures part-way
// through a frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "platform/address_space.h"
#include "platform/errors.h"
#include "support/benchmark_windows.h"
#include "support/fatal_report.h"
#include "support/form_fixture.h"
#include "support/known_calls.h"

namespace sparkvale {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

using Events = std::map<int, std::vector<sim::Event>>;  // by pump number

// The first line of figures, once the first rate window closed with one frame.
const std::string kFirstLineOfOneFrame =
    "back2.DrawText(10, 10, \"Current Pixel throughput: " + std::to_string(kStarPixelsPerFrame) +
    " pixels/second\", 0)";
// The benchmark measures 0.31 in each of its three windows; the first frame
// closes the first rate window with the pixels of its own stars.
const std::vector<Long> kFirstFrameTicks = Joined(BenchmarkTicks(0, 1000), {3100, 3200});

const std::string kNewWorkSurface = "CreateSurface(flags 7, caps 64, back buffers 0, 640 x 480)";

class Frame : public FormFixture {
 protected:
  void Deliver(const Events& events) {
    for (const auto& [pump, list] : events) sim.OnPump(pump, list);
  }

  const sim::SimSurface& Primary() const { return dynamic_cast<const sim::SimSurface&>(*form.Primary); }
  const sim::SimSurface& Work() const { return dynamic_cast<const sim::SimSurface&>(*form.WorkSurface); }
};

TEST_F(Frame, WithTheModeHeldPumpsOnceThenPlotsCopiesWritesTheFiguresAndFlips) {
  sim.ScriptTicks(kFirstFrameTicks);
  sim.SetPumpScript([&](int pump) -> std::vector<sim::Event> {
    if (pump == 1) sim.LogPixelWrites(true);
    return {};
  });

  EXPECT_EQ(RunAndClickAtPump(2), 0);

  const sim::CallLog& records = sim.Records();
  const auto firstTest = std::find_if(records.begin(), records.end(),
                                      [](const sim::CallRecord& r) { return r.operation == "TestCooperativeLevel"; });
  EXPECT_THAT(CollapsedLines(sim::CallLog(firstTest, records.end())),
              ElementsAre("TestCooperativeLevel() = 0", "PumpMessages()", "offscreen3.Lock([0 0 640 480], 1, 0)",
                          std::to_string(kStarPixelsPerFrame) + " pixel writes to offscreen3",
                          "offscreen3.Unlock([0 0 640 480])", "TickCount() = 3100", "TickCount() = 3200",
                          "back2.BltFast(0, 0, offscreen3, [0 0 640 480], 16)", kFirstLineOfOneFrame,
                          "back2.DrawText(10, 30, \"Maximum possible throughput: 0.31 MegaPixels/second\", 0)",
                          "primary1.Flip(null, 1)", "PumpMessages()", "event Click", kGiveBack[0], kGiveBack[1]));
  EXPECT_EQ(form.ModeLost, Boolean::False);
  EXPECT_THAT(errors.str(), IsEmpty());
}

class BeforeTheSetUpEnds : public FormFixture, public testing::WithParamInterface<Boolean> {};

TEST_P(BeforeTheSetUpEnds, FrameReturnsAtOnce) {
  form.DDraw = form.Dx->DirectDrawCreate("");
  form.ModeLost = GetParam();
  const auto calls = CallsDuring(sim, [&] { form.blt(); });

  EXPECT_THAT(calls, IsEmpty());
  EXPECT_EQ(sim.PumpCount(), 0);
  EXPECT_EQ(form.ModeLost, GetParam());
}

INSTANTIATE_TEST_SUITE_P(ModeLost, BeforeTheSetUpEnds, testing::Values(Boolean::False, Boolean::True),
                         [](const testing::TestParamInfo<Boolean>& row) {
                           return std::string(IsTrue(row.param) ? "Set" : "Clear");
                         });

// Parameter: how many tests find the mode lost before it is back.
class LostForSomeTests : public Frame, public testing::WithParamInterface<int> {};

TEST_P(LostForSomeTests, PumpsWhileLostThenRestoresAndRebuildsOnce) {
  const int n = GetParam();
  // The full screen goes at the loop's pump after the first frame (pump 2)
  // and comes back at the n-th pump of the second frame's wait.
  Deliver({{2, {sim::Event::LoseFullScreen}}, {2 + n, {sim::Event::RegainFullScreen}}});
  // Start-up measures 0.31; the recovery measures 0.2 (1536 ms) in each of
  // its three windows.
  sim.ScriptTicks(Joined(kFirstFrameTicks, Joined(BenchmarkTicks(5000, 1536), {9700, 9800})));
  Boolean modeLostAfterFirstPass = Boolean::False;
  sim.SetPumpScript([&](int pump) -> std::vector<sim::Event> {
    if (pump == 4) modeLostAfterFirstPass = form.ModeLost;
    // The recovery's frame plots with its writes on record.
    if (pump == n + 2) sim.LogPixelWriteRuns(true);
    return {};
  });

  EXPECT_EQ(RunAndClickAtPump(n + 4), 0);

  std::vector<std::string> expected;
  for (int test = 1; test <= n; ++test) {
    expected.push_back("TestCooperativeLevel() = " + std::to_string(result::kNoExclusiveMode));
    expected.push_back("PumpMessages()");
  }
  expected.push_back("event RegainFullScreen");
  expected = Joined(expected, {"TestCooperativeLevel() = 0", "PumpMessages()", "RestoreAllSurfaces()",
                               "offscreen3.Release()", kNewWorkSurface});
  expected = Joined(expected, BenchmarkCalls("offscreen4", 5000, 1536));
  expected = Joined(expected,
                    {"offscreen4.Lock([0 0 640 480], 1, 0)", "offscreen4.Unlock([0 0 640 480])", "TickCount() = 9700",
                     "TickCount() = 9800", "back2.BltFast(0, 0, offscreen4, [0 0 640 480], 16)", kFirstLineOfOneFrame,
                     "back2.DrawText(10, 30, \"Maximum possible throughput: 0.2 MegaPixels/second\", 0)",
                     "primary1.Flip(null, 1)", "PumpMessages()", "event Click", kGiveBack[0], kGiveBack[1]});
  auto calls = CallsFrom("TestCooperativeLevel() = 7");
  std::erase_if(calls, [](const std::string& call) { return call.find(".SetLockedPixel(") != std::string::npos; });
  EXPECT_THAT(calls, ElementsAreArray(expected));
  EXPECT_EQ(modeLostAfterFirstPass, Boolean::True);
  EXPECT_EQ(form.ModeLost, Boolean::False);
  // The picture shown is the new work surface: black but for this frame's
  // stars, lit exactly where they left a colour.
  const auto shown = Primary().Pixels().Pixels();
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), Work().Pixels().Pixels().begin()));
  const PixelPositions stars = LitByTheLastWrites(sim.Records(), "offscreen4");
  EXPECT_FALSE(stars.empty());
  EXPECT_EQ(LitPositions(Primary()), stars);
  EXPECT_THAT(errors.str(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tests, LostForSomeTests, testing::Values(1, 2, 5));

TEST_F(Frame, CopiesTheBackBuffersRectangleAsTheDisplayReportedIt) {
  // The back buffer reported smaller than the surfaces (the frame's first
  // pump comes before its copy): the copy takes the reported rectangle.
  sim.ScriptTicks(kFirstFrameTicks);
  sim.SetPumpScript([&](int pump) -> std::vector<sim::Event> {
    if (pump == 1) {
      form.BackDesc.lWidth = 320;
      form.BackDesc.lHeight = 240;
    }
    return {};
  });

  EXPECT_EQ(RunAndClickAtPump(2), 0);

  EXPECT_THAT(Only(sim.Records(), {"BltFast"}).back().Text(), "back2.BltFast(0, 0, offscreen3, [0 0 320 240], 16)");
  EXPECT_THAT(errors.str(), IsEmpty());
}

TEST_F(Frame, ACloseRequestEndsItAsAClickDoes) {
  sim.ScriptTicks(kFirstFrameTicks);
  // The click, later, only bounds a run that would not end.
  Deliver({{2, {sim::Event::Close}}, {6, {sim::Event::Click}}});

  EXPECT_EQ(RunToEnd(), 0);

  EXPECT_THAT(CallsFrom("event Close"), ElementsAre("event Close", kGiveBack[0], kGiveBack[1]));
  EXPECT_EQ(sim.CountOf("Flip"), 1);
  EXPECT_TRUE(sim.DisplayGivenBack());
  EXPECT_THAT(errors.str(), IsEmpty());
}

// Parameter: what TestCooperativeLevel returns at the first frame's test.
class NonZeroResult : public Frame, public testing::WithParamInterface<Long> {};

TEST_P(NonZeroResult, CountsAsLost) {
  sim.ScriptCooperativeLevel({GetParam()});

  EXPECT_EQ(RunAndClickAtPump(3), 0);

  EXPECT_THAT(
      First(CallsFrom("TestCooperativeLevel"), 6),
      ElementsAre("TestCooperativeLevel() = " + std::to_string(GetParam()), "PumpMessages()",
                  "TestCooperativeLevel() = 0", "PumpMessages()", "RestoreAllSurfaces()", "offscreen3.Release()"));
  EXPECT_EQ(sim.CountOf("RestoreAllSurfaces"), 1);
}

INSTANTIATE_TEST_SUITE_P(Results, NonZeroResult,
                         testing::Values(1, result::kNoExclusiveMode, std::numeric_limits<Long>::max(), -1,
                                         static_cast<Long>(0x887601E2u), std::numeric_limits<Long>::min()));

// Parameter: the pump of the wait that delivers the click.
class ClickWhileWaiting : public Frame, public testing::WithParamInterface<int> {};

TEST_P(ClickWhileWaiting, EndsTheProgramFromInsideThePump) {
  sim.OnPump(2, {sim::Event::LoseFullScreen});

  EXPECT_EQ(RunAndClickAtPump(GetParam()), 0);

  std::vector<std::string> expected;
  for (int pump = 3; pump <= GetParam(); ++pump) {
    expected.push_back("TestCooperativeLevel() = " + std::to_string(result::kNoExclusiveMode));
    expected.push_back("PumpMessages()");
  }
  expected.insert(expected.end(), {"event Click", kGiveBack[0], kGiveBack[1]});
  EXPECT_THAT(CallsFrom("TestCooperativeLevel() = 7"), ElementsAreArray(expected));
  EXPECT_EQ(sim.CountOf("BltFast"), 1);  // the first frame's
  EXPECT_EQ(sim.CountOf("Flip"), 1);
  EXPECT_TRUE(sim.DisplayGivenBack());
}

INSTANTIATE_TEST_SUITE_P(Pumps, ClickWhileWaiting, testing::Values(3, 5));

struct Nesting {
  const char* name;
  Events events;   // the click comes at the main loop's pump after the outer frame
  int frames;      // frames drawn in all, the nested one included
  int recoveries;  // restores with a rebuilt work surface (and a benchmark run)
};

void PrintTo(const Nesting& row, std::ostream* out) { *out << row.name; }

class NestedPaint : public Frame, public testing::WithParamInterface<Nesting> {};

TEST_P(NestedPaint, EveryFrameDrawsOnlyOnRecoveredSurfaces) {
  Deliver(GetParam().events);

  EXPECT_EQ(RunToEnd(), 0);

  // From each loss until the surfaces are restored and the work surface is
  // rebuilt, no frame may plot, copy, write or flip.
  bool owed = false;
  bool restored = false;
  const sim::CallLog& records = sim.Records();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const sim::CallRecord& call = records[i];
    if (call.IsEvent("LoseFullScreen")) owed = true;
    if (call.operation == "RestoreAllSurfaces") restored = true;
    if (call.operation == "CreateSurface" && restored) owed = restored = false;
    const std::string& op = call.operation;
    const bool draws = op == "Lock" || op == "BltFast" || op == "DrawText" || op == "Flip";
    EXPECT_FALSE(draws && owed) << "call " << i << ": " << call.Text();
  }
  EXPECT_EQ(sim.CountOf("Flip"), GetParam().frames);
  EXPECT_EQ(sim.CountOf("BltFast"), GetParam().frames);
  // The chain and the first work surface, then one work surface a recovery;
  // the recovery a nested frame runs is the interrupted frame's too.
  EXPECT_EQ(sim.CountOf("CreateSurface"), 2 + GetParam().recoveries);
  EXPECT_EQ(sim.CountOf("Lock"), kBenchmarkWindows * (1 + GetParam().recoveries) + GetParam().frames);
  EXPECT_EQ(form.ModeLost, Boolean::False);
  EXPECT_THAT(errors.str(), IsEmpty());
}

using sim::Event;

// Pump 1 follows the first frame's test, pump 2 is the loop's; a loss at
// pump 2 puts the second frame in its wait, whose first pass pumps 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, NestedPaint,
    testing::Values(
        Nesting{
            "DuringTheWaitWhileStillLost",
            {{2, {Event::LoseFullScreen}}, {3, {Event::Paint}}, {5, {Event::RegainFullScreen}}, {8, {Event::Click}}},
            3,
            1},
        Nesting{"DuringTheWaitAsTheModeReturns",
                {{2, {Event::LoseFullScreen}}, {3, {Event::RegainFullScreen, Event::Paint}}, {6, {Event::Click}}},
                3,
                1},
        Nesting{"DuringALaterPassAsTheModeReturns",
                {{2, {Event::LoseFullScreen}}, {4, {Event::RegainFullScreen, Event::Paint}}, {7, {Event::Click}}},
                3,
                1},
        Nesting{
            "AfterTheWaitBeforeTheRecovery",
            {{2, {Event::LoseFullScreen}}, {3, {Event::RegainFullScreen}}, {4, {Event::Paint}}, {6, {Event::Click}}},
            3,
            1},
        Nesting{"AfterTheWaitWithTheModeHeld", {{1, {Event::Paint}}, {3, {Event::Click}}}, 2, 0},
        Nesting{"AfterTheWaitAsTheModeGoes",
                {{1, {Event::LoseFullScreen, Event::Paint}}, {2, {Event::RegainFullScreen}}, {4, {Event::Click}}},
                2,
                1}),
    [](const testing::TestParamInfo<Nesting>& row) { return std::string(row.param.name); });

// A compositor or an X server that sends exposes faster than frames end: a
// Paint at every pump, the full screen lost and regained on the way. Each
// Paint used to run a frame inside the pump of the last, without bound.
// An allocation that fails while frames are drawn ends the run as any fatal
// error does, the display given back, with a line that says where it was.
TEST_F(Frame, AnAllocationThatFailsInAFrameIsSaidAsOutOfMemoryThereAndTheDisplayIsGivenBack) {
  sim.SetPumpScript([](int pump) -> std::vector<Event> {
    if (pump == 3) throw std::bad_alloc();
    return {};
  });

  EXPECT_EQ(RunToEnd(), 1);

  EXPECT_EQ(errors.str(),
            "sparkvale: fatal error: " + OutOfMemoryReason("the run, drawing a frame", AddressSpaceLimit()) + "\n");
  EXPECT_TRUE(sim.DisplayGivenBack());
}

constexpr int kStormClickPump = 400;

struct Storm {
  const char* name;
  Events losses;  // besides the Paints
  int leastFlips;
};

void PrintTo(const Storm& row, std::ostream* out) { *out << row.name; }

class PaintStorm : public Frame, public testing::WithParamInterface<Storm> {};

TEST_P(PaintStorm, NestsAtMostOneFrameDeepAndDrawsEveryPaintOnRecoveredSurfaces) {
  Deliver(GetParam().losses);
  Long deepest = 0;
  sim.SetPumpScript([this, &deepest](int pump) {
    deepest = std::max(deepest, form.FramesUnderWay);
    std::vector<Event> events{Event::Paint};
    if (pump == kStormClickPump) events.push_back(Event::Click);
    return events;
  });

  EXPECT_EQ(RunToEnd(), 0);

  EXPECT_EQ(deepest, 2) << "frames on the stack at a pump";
  EXPECT_EQ(form.FramesUnderWay, 0);
  // Every Paint is followed by a frame that flips, unless the full screen
  // is away; and no copy is made from a work surface older than the
  // recovery after a loss (a frame that tested the mode before the loss
  // tries one, and is refused).
  // The pump of the oldest Paint not yet drawn (0: none).
  int undrawnSince = 0;
  int pumps = 0;
  bool lost = false;
  bool owed = false;
  bool restored = false;
  std::size_t copy = 0;
  const sim::CallLog& records = sim.Records();
  const auto& copies = sim.Copies();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const sim::CallRecord& call = records[i];
    if (call.IsEvent("Click")) break;
    if (call.operation == "PumpMessages") ++pumps;
    if (call.IsEvent("Paint") && !lost && undrawnSince == 0) undrawnSince = pumps;
    if (call.IsEvent("LoseFullScreen")) lost = owed = true;
    if (call.IsEvent("RegainFullScreen")) {
      lost = false;
      if (undrawnSince == 0) undrawnSince = pumps;
    }
    if (call.operation == "RestoreAllSurfaces") restored = true;
    if (call.operation == "CreateSurface" && restored) owed = restored = false;
    while (copy < copies.size() && copies[copy].call < i) ++copy;
    const bool made = copy < copies.size() && copies[copy].call == i;
    EXPECT_FALSE(made && owed) << "call " << i << ": " << call.Text();
    if (call.operation == "Flip" && !call.failed) undrawnSince = 0;
  }
  // The click's own pump, and the one before, may bring a Paint that the
  // end overtakes.
  if (GetParam().leastFlips > 1) {
    EXPECT_TRUE(undrawnSince == 0 || undrawnSince >= kStormClickPump - 1)
        << "a Paint, or the return, at pump " << undrawnSince << " that no frame drew";
  }
  EXPECT_GE(sim.CountOf("Flip"), GetParam().leastFlips);
  EXPECT_THAT(errors.str(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PaintStorm,
                         testing::Values(Storm{"WithTheModeHeld", {}, kStormClickPump / 4},
                                         Storm{"WithLossesAndReturnsInTheStorm",
                                               {{2, {Event::LoseFullScreen}},
                                                {5, {Event::RegainFullScreen}},
                                                {90, {Event::LoseFullScreen}},
                                                {91, {Event::RegainFullScreen}},
                                                {200, {Event::LoseFullScreen, Event::RegainFullScreen}}},
                                               kStormClickPump / 4},
                                         // Only the first frame flips; the storm nests no deeper in the wait.
                                         Storm{"WithTheModeLostUntilTheEnd", {{3, {Event::LoseFullScreen}}}, 1}),
                         [](const testing::TestParamInfo<Storm>& row) { return std::string(row.param.name); });

struct FailurePoint {
  const char* name;
  std::function<void(sim::SimRuntime&, Long code)> script;
  std::string failingCall;  // the frame's last call
  int clickPump;            // the loop's pump after the next frame
  const char* operation;    // what a fatal report of that failure names
};

void PrintTo(const FailurePoint& row, std::ostream* out) { *out << row.name; }

const FailurePoint kFailurePoints[] = {
    {"Copy", [](sim::SimRuntime& s, Long code) { s.FailCall("BltFast", 1, code); },
     "back2.BltFast(0, 0, offscreen3, [0 0 640 480], 16) -> fails", 4, "BltFast"},
    {"FirstLine", [](sim::SimRuntime& s, Long code) { s.FailCall("DrawText", 1, code); },
     kFirstLineOfOneFrame + " -> fails", 4, "DrawText"},
    {"SecondLine", [](sim::SimRuntime& s, Long code) { s.FailCall("DrawText", 2, code); },
     "back2.DrawText(10, 30, \"Maximum possible throughput: 0.31 MegaPixels/second\", 0) -> fails", 4, "DrawText"},
    {"Flip", [](sim::SimRuntime& s, Long code) { s.FailCall("Flip", 1, code); }, "primary1.Flip(null, 1) -> fails", 4,
     "Flip"},
    {"Recovery",
     [](sim::SimRuntime& s, Long code) {
       s.ScriptCooperativeLevel({result::kNoExclusiveMode});
       s.FailCall("RestoreAllSurfaces", 1, code);
     },
     "RestoreAllSurfaces() -> fails", 5, "RestoreAllSurfaces"},
};

class LostSurfaceInFrame : public Frame, public testing::WithParamInterface<FailurePoint> {};

TEST_P(LostSurfaceInFrame, EndsOnlyThatFrameAndTheNextFrameRecovers) {
  sim.ScriptTicks(kFirstFrameTicks);
  GetParam().script(sim, result::kSurfaceLost);

  EXPECT_EQ(RunAndClickAtPump(GetParam().clickPump), 0);

  EXPECT_THAT(First(CallsFrom(GetParam().failingCall), 7),
              ElementsAre(GetParam().failingCall, "PumpMessages()", "TestCooperativeLevel() = 0", "PumpMessages()",
                          "RestoreAllSurfaces()", "offscreen3.Release()", kNewWorkSurface));
  EXPECT_THAT(Last(sim.Lines(), 8),
              ElementsAre("back2.BltFast(0, 0, offscreen4, [0 0 640 480], 16)", StartsWith("back2.DrawText(10, 10, "),
                          StartsWith("back2.DrawText(10, 30, "), "primary1.Flip(null, 1)", "PumpMessages()",
                          "event Click", kGiveBack[0], kGiveBack[1]));
  EXPECT_EQ(form.ModeLost, Boolean::False);
  EXPECT_THAT(errors.str(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Points, LostSurfaceInFrame, testing::ValuesIn(kFailurePoints),
                         [](const testing::TestParamInfo<FailurePoint>& row) { return std::string(row.param.name); });

TEST_F(Frame, FullScreenGoingAfterTheTestEndsTheFrameAtItsFirstSurfaceCall) {
  // The loss arrives in the pump that follows the first frame's test; it is
  // back by the loop's pump.
  Deliver({{1, {Event::LoseFullScreen}}, {2, {Event::RegainFullScreen}}, {4, {Event::Click}}});

  EXPECT_EQ(RunToEnd(), 0);

  EXPECT_THAT(
      First(CallsFrom("event LoseFullScreen"), 8),
      ElementsAre("event LoseFullScreen", "offscreen3.Lock([0 0 640 480], 1, 0)",
                  "back2.BltFast(0, 0, offscreen3, [0 0 640 480], 16)", "PumpMessages()", "event RegainFullScreen",
                  "TestCooperativeLevel() = 0", "PumpMessages()", "RestoreAllSurfaces()"));
  EXPECT_EQ(sim.CountOf("Flip"), 1);
  EXPECT_EQ(sim.CountOf("RestoreAllSurfaces"), 1);
  EXPECT_EQ(form.ModeLost, Boolean::False);
  EXPECT_THAT(errors.str(), IsEmpty());
}

class OtherFailureInFrame : public Frame, public testing::WithParamInterface<FailurePoint> {};

TEST_P(OtherFailureInFrame, IsFatal) {
  sim.ScriptTicks(kFirstFrameTicks);
  GetParam().script(sim, result::kDeviceFailure);

  EXPECT_EQ(RunAndClickAtPump(GetParam().clickPump), 1);

  // Nothing of the program runs after the failure; the run-time's fatal
  // path gives the display back.
  EXPECT_THAT(CallsFrom(GetParam().failingCall), ElementsAre(GetParam().failingCall, kGiveBack[0], kGiveBack[1]));
  EXPECT_THAT(errors.str(), IsOneFatalLine(GetParam().operation));
}

INSTANTIATE_TEST_SUITE_P(Points, OtherFailureInFrame, testing::ValuesIn(kFailurePoints),
                         [](const testing::TestParamInfo<FailurePoint>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace sparkvale
