// Every display call of the start-up, the frames, the recovery after a lost
// full screen, the star plotter and the benchmark fails in turn, once as a
// plain failure and once as a lost surface; the outcome of each is checked
// against one table.
//
// The run is always the same: the start-up, two frames with the full screen
// held, a frame that finds it lost, waits, gets it back and recovers, one more
// frame, then a click. A place is found in the call log of the clean run by
// the call that opens it, and a row names the k-th call of an operation from
// there, so the row reads as "the plotter's lock in the loss frame" and the
// failing call's number is counted, not written down. A check of its own
// makes sure that the table names every call the clean run makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/benchmark_windows.h"
#include "support/display_setup.h"
#include "support/fatal_report.h"
#include "support/form_fixture.h"
#include "support/known_calls.h"

namespace sparkvale {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr int kSurfacePixels = 640 * 480;
constexpr int kStarPixels = 13;
constexpr int kPlotterPixels = kStarPixelsPerFrame;

// The scripted run. Pumps 1 to 4 belong to the first two frames (one after
// the wait, one in the main loop); the full screen goes at the fourth and
// comes back at the fifth, inside the third frame's wait; pump 9 is the main
// loop's after the fourth frame.
void ScriptRun(sim::SimRuntime& sim) {
  // Every plotter call closes its one-second window, so both tick reads of
  // the plotter happen in every frame.
  sim.SetTickStep(1000);
  sim.OnPump(4, {sim::Event::LoseFullScreen});
  sim.OnPump(5, {sim::Event::RegainFullScreen});
  sim.OnPump(9, {sim::Event::Click});
}

enum class Place { StartUp, FirstFrame, LossFrame, Click };

const char* PlaceName(Place place) {
  switch (place) {
    case Place::StartUp:
      return "StartUp";
    case Place::FirstFrame:
      return "FirstFrame";
    case Place::LossFrame:
      return "LossFrame";
    case Place::Click:
      return "Click";
  }
  return "?";
}

enum class Outcome {
  Fatal,           // one line on stderr, status 1
  BenchmarkEnds,   // the benchmark's handler: orderly end, status 0, no further frame
  UnlockRefused,   // the benchmark's handler unlocks a surface no longer locked: fatal
  PlotterHandles,  // the star plotter's handler: the frame goes on
  FrameEndsEarly,  // a lost surface after the wait: the next frame recovers
};

struct FaultPoint {
  Place place;
  const char* operation;
  int k;  // the k-th call of `operation` from the start of `place`
  std::string what;
  Outcome onFailure;      // the call reports a plain failure
  Outcome onSurfaceLost;  // the call reports the surface lost
};

constexpr Outcome F = Outcome::Fatal;
constexpr Outcome B = Outcome::BenchmarkEnds;
constexpr Outcome U = Outcome::UnlockRefused;
constexpr Outcome P = Outcome::PlotterHandles;
constexpr Outcome E = Outcome::FrameEndsEarly;

// The benchmark's calls, the same seven in each of its windows; a failure
// of any of them goes to the benchmark's handler, which always unlocks: a
// failure of the lock, or after the window's unlock, leaves no lock to give
// back, and the display refuses that unlock.
void AddBenchmarkWindows(std::vector<FaultPoint>& points, Place place) {
  for (int window = 0; window < kBenchmarkWindows; ++window) {
    const std::string name = window == 0                       ? "benchmark's"
                             : window == kBenchmarkWindows - 1 ? "benchmark's last window's"
                                                               : "benchmark's second window's";
    const int ticks = 3 * window;
    const int pixels = window * kSurfacePixels;
    points.push_back({place, "Lock", window + 1, name + " lock", U, U});
    points.push_back({place, "TickCount", ticks + 1, name + " start tick", B, B});
    points.push_back({place, "SetLockedPixel", pixels + 1, name + " first pixel", B, B});
    points.push_back({place, "SetLockedPixel", pixels + kSurfacePixels, name + " last pixel", B, B});
    points.push_back({place, "TickCount", ticks + 2, name + " tick after the pass", B, B});
    points.push_back({place, "Unlock", window + 1, name + " unlock", B, B});
    points.push_back({place, "TickCount", ticks + 3, name + " elapsed tick", U, U});
  }
}

// A frame's calls from the star plotter on, the same in each frame: the
// plotter's lock, pixels and ticks, then the copy, the text, the flip and
// the main loop's pump. `before` counts the calls that the place made
// before the plotter's.
struct CallsBefore {
  int locks;
  int pixels;
  int ticks;
  int pumps;
};

void AddPlotterAndFrameEnd(std::vector<FaultPoint>& points, Place place, CallsBefore before) {
  points.insert(points.end(),
                {
                    {place, "Lock", before.locks + 1, "plotter's lock", P, P},
                    {place, "SetLockedPixel", before.pixels + 1, "plotter's first pixel", P, P},
                    {place, "SetLockedPixel", before.pixels + kPlotterPixels, "plotter's last pixel", P, P},
                    {place, "Unlock", before.locks + 1, "plotter's unlock", P, P},
                    {place, "TickCount", before.ticks + 1, "plotter's window test", P, P},
                    {place, "TickCount", before.ticks + 2, "plotter's tick that closes the window", P, P},
                    {place, "BltFast", 1, "copy", F, E},
                    {place, "DrawText", 1, "first line", F, E},
                    {place, "DrawText", 2, "second line", F, E},
                    {place, "Flip", 1, "flip", F, E},
                    {place, "PumpMessages", before.pumps + 1, "main loop's pump", F, F},
                });
}

std::vector<FaultPoint> MakeFaultPoints() {
  std::vector<FaultPoint> points = {
      {Place::StartUp, "NewDirectX7", 1, "root object", F, F},
      {Place::StartUp, "DirectDrawCreate", 1, "display object", F, F},
      {Place::StartUp, "Show", 1, "showing the window", F, F},
      {Place::StartUp, "SetCooperativeLevel", 1, "exclusive full-screen level", F, F},
      {Place::StartUp, "SetDisplayMode", 1, "640 x 480 x 16", F, F},
      {Place::StartUp, "CreateSurface", 1, "flipping chain", F, F},
      {Place::StartUp, "GetAttachedSurface", 1, "back buffer", F, F},
      {Place::StartUp, "GetSurfaceDesc", 1, "back buffer's description", F, F},
      {Place::StartUp, "CreateSurface", 2, "work surface", F, F},
  };
  AddBenchmarkWindows(points, Place::StartUp);
  points.insert(points.end(),
                {
                    {Place::StartUp, "GetPixelFormat", 1, "pixel format", F, F},
                    {Place::StartUp, "NewStdFont", 1, "font object", F, F},
                    {Place::StartUp, "Font.Size", 1, "font size", F, F},
                    {Place::StartUp, "Font.Name", 1, "font name", F, F},
                    {Place::StartUp, "SetFont", 1, "overlay font", F, F},
                    {Place::StartUp, "SetForeColor", 1, "text colour", F, F},
                    {Place::StartUp, "SetFontTransparency", 1, "opaque text", F, F},
                    {Place::StartUp, "SetFontBackColor", 1, "text background", F, F},

                    {Place::FirstFrame, "TestCooperativeLevel", 1, "mode test", F, F},
                    {Place::FirstFrame, "PumpMessages", 1, "pump after the wait", F, F},
                    {Place::FirstFrame, "SetLockedPixel", 2 * kStarPixels + 1, "third star's centre", P, P},
                });
  AddPlotterAndFrameEnd(points, Place::FirstFrame, {.locks = 0, .pixels = 0, .ticks = 0, .pumps = 1});
  points.insert(points.end(), {
                                  {Place::LossFrame, "TestCooperativeLevel", 1, "mode test that finds it lost", F, F},
                                  {Place::LossFrame, "PumpMessages", 1, "pump in the wait", F, F},
                                  {Place::LossFrame, "TestCooperativeLevel", 2, "mode test that finds it back", F, F},
                                  {Place::LossFrame, "PumpMessages", 2, "pump after the wait", F, F},
                                  {Place::LossFrame, "RestoreAllSurfaces", 1, "restore", F, E},
                                  {Place::LossFrame, "CreateSurface", 1, "new work surface", F, E},
                              });
  // After the recovery the benchmark runs again, before the plotter.
  AddBenchmarkWindows(points, Place::LossFrame);
  AddPlotterAndFrameEnd(points, Place::LossFrame,
                        {.locks = kBenchmarkWindows,
                         .pixels = kBenchmarkWindows * kSurfacePixels,
                         .ticks = 3 * kBenchmarkWindows,
                         .pumps = 2});
  points.insert(points.end(), {
                                  {Place::Click, "RestoreDisplayMode", 1, "giving the mode back", F, F},
                                  {Place::Click, "SetCooperativeLevel", 1, "normal level", F, F},
                              });
  return points;
}

const std::vector<FaultPoint> kFaultPoints = MakeFaultPoints();

void PrintTo(const FaultPoint& point, std::ostream* out) {
  *out << PlaceName(point.place) << ' ' << point.operation << " #" << point.k << " (" << point.what << ')';
}

// The clean run's call log, and the part of it that each place covers. Each
// run of pixel writes is one record (the writes of one lock, millions in all:
// one record each would take most of the test's time), which holds every
// write's arguments.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct CleanRun {
  sim::CallLog records;
  std::vector<Span> places;   // by Place
  std::vector<Span> repeats;  // the frames that make the first frame's calls again
  int status = -1;
  int flips = 0;
  int restores = 0;
};

// A call the program made, or a run of pixel writes, as against a note of
// the simulator's ("Load", "event Click", a surface's release).
bool IsCall(const sim::CallRecord& record) { return record.Calls() > 0; }

// The `i`-th call (from 0) that `record` stands for.
sim::CallRecord CallAt(const sim::CallRecord& record, std::size_t i) {
  return record.kind == sim::CallRecord::Kind::PixelRun ? record.Write(i) : record;
}

std::size_t FirstIndex(const sim::CallLog& records, std::size_t from,
                       const std::function<bool(const sim::CallRecord&)>& wanted) {
  for (std::size_t i = from; i < records.size(); ++i) {
    if (wanted(records[i])) return i;
  }
  return records.size();
}

// The frames are told apart by their mode tests: the first frame runs from
// the first test to the second; the loss frame from the test that finds the
// mode lost to the first test after its recovery; the end from the click.
// The second frame and the one after the loss frame make the first frame's
// calls again.
const CleanRun& Clean() {
  static const CleanRun run = [] {
    sim::SimRuntime sim;
    Form1 form{sim};
    std::ostringstream errors;
    ScriptRun(sim);
    sim.LogPixelWriteRuns(true);
    CleanRun clean;
    clean.status = RunForm(form, sim, errors);
    clean.records = sim.Records();
    clean.flips = sim.CountOf("Flip");
    clean.restores = sim.CountOf("RestoreAllSurfaces");
    const sim::CallLog& r = clean.records;
    auto modeTest = [](const sim::CallRecord& c) { return c.operation == "TestCooperativeLevel"; };
    const std::size_t firstTest = FirstIndex(r, 0, modeTest);
    const std::size_t secondTest = FirstIndex(r, firstTest + 1, modeTest);
    const std::size_t lossTest = FirstIndex(r, 0, [](const sim::CallRecord& c) {
      return c.operation == "TestCooperativeLevel" && c.returned == result::kNoExclusiveMode;
    });
    const std::size_t restore =
        FirstIndex(r, lossTest, [](const sim::CallRecord& c) { return c.operation == "RestoreAllSurfaces"; });
    const std::size_t afterLoss = FirstIndex(r, restore, modeTest);
    const std::size_t click = FirstIndex(r, 0, [](const sim::CallRecord& c) { return c.IsEvent("Click"); });
    clean.places = {{0, firstTest}, {firstTest, secondTest}, {lossTest, afterLoss}, {click, r.size()}};
    clean.repeats = {{secondTest, lossTest}, {afterLoss, click}};
    return clean;
  }();
  return run;
}

struct Located {
  int nth = 0;             // the call's number among all calls of its operation
  sim::CallRecord call{};  // its record in the clean run
};

// Finds the row's call in the clean run; fails the test when the row names a
// call that its place does not make.
Located Locate(const FaultPoint& point) {
  const CleanRun& clean = Clean();
  const Span span = clean.places[static_cast<std::size_t>(point.place)];
  Located found;
  std::size_t within = 0;
  const auto k = static_cast<std::size_t>(point.k);
  for (std::size_t i = 0; i < span.end; ++i) {
    const sim::CallRecord& record = clean.records[i];
    if (record.operation != point.operation || !IsCall(record)) continue;
    if (i >= span.begin && within + record.Calls() >= k) {
      found.nth += static_cast<int>(k - within);
      found.call = CallAt(record, k - within - 1);
      return found;
    }
    found.nth += static_cast<int>(record.Calls());
    if (i >= span.begin) within += record.Calls();
  }
  ADD_FAILURE() << PlaceName(point.place) << " makes no call " << point.k << " of " << point.operation;
  return {};
}

// The failed call is the clean run's, but for the value it never returned.
bool SameCall(const sim::CallRecord& failed, const sim::CallRecord& clean) {
  return failed.operation == clean.operation && failed.surface == clean.surface && failed.arguments == clean.arguments;
}

// The frame-level calls after index `from`, by operation.
std::vector<std::string> FrameCallsAfter(const sim::CallLog& records, std::size_t from) {
  return OperationsOf(Only(
      Slice(records, from + 1, records.size()),
      {"TestCooperativeLevel", "PumpMessages", "RestoreAllSurfaces", "CreateSurface", "BltFast", "DrawText", "Flip"}));
}

bool AnyEvent(const sim::CallLog& records, const char* name) {
  return std::any_of(records.begin(), records.end(), [&](const sim::CallRecord& r) { return r.IsEvent(name); });
}

// The operations of the calls in `span`, in order.
std::vector<std::string> OperationsIn(const sim::CallLog& records, Span span) {
  return OperationsOf(Slice(records, span.begin, span.end));
}

bool HasRow(Place place, const std::string& operation, int k) {
  return std::any_of(std::begin(kFaultPoints), std::end(kFaultPoints), [&](const FaultPoint& row) {
    return row.place == place && row.operation == operation && row.k == k;
  });
}

// A new display call in the start-up, a frame, the recovery, the star plotter
// or the benchmark must come with its rows. Every call of each place is one,
// but for pixel writes: of a run of them (one lock's) the first and the last
// stand for the rest. The frames between the places make the first frame's
// calls again, so its rows stand for theirs.
TEST(FaultMatrixTable, NamesEveryCallOfTheCleanRun) {
  const CleanRun& clean = Clean();
  ASSERT_EQ(clean.status, 0);
  const sim::CallLog& r = clean.records;
  for (const Place place : {Place::StartUp, Place::FirstFrame, Place::LossFrame, Place::Click}) {
    const Span span = clean.places[static_cast<std::size_t>(place)];
    ASSERT_LT(span.begin, span.end) << PlaceName(place) << " not found in the clean run";
    std::map<std::string, int> seen;
    for (std::size_t i = span.begin; i < span.end; ++i) {
      if (!IsCall(r[i])) continue;
      const int first = seen[r[i].operation] + 1;
      const int last = seen[r[i].operation] += static_cast<int>(r[i].Calls());
      for (const int k : {first, last}) {
        EXPECT_TRUE(HasRow(place, r[i].operation, k))
            << PlaceName(place) << " makes " << CallAt(r[i], static_cast<std::size_t>(k - first)).Text() << " ("
            << r[i].operation << " #" << k << " there), and no row of the fault table names it";
        if (first == last) break;
      }
    }
  }
  const std::vector<std::string> firstFrame =
      OperationsIn(r, clean.places[static_cast<std::size_t>(Place::FirstFrame)]);
  for (const Span repeat : clean.repeats) {
    EXPECT_EQ(OperationsIn(r, repeat), firstFrame) << "a frame outside the table's places makes other calls";
  }
}

using FaultCase = std::tuple<FaultPoint, Long>;

class EveryFaultPoint : public FormFixture, public testing::WithParamInterface<FaultCase> {};

TEST_P(EveryFaultPoint, EndsAsTheTableSaysWithTheScreenGivenBackAndNothingLocked) {
  const auto& [point, code] = GetParam();
  const Outcome expected = code == result::kSurfaceLost ? point.onSurfaceLost : point.onFailure;
  const Located target = Locate(point);
  ASSERT_GT(target.nth, 0);
  SCOPED_TRACE(std::string(PlaceName(point.place)) + ", " + point.what + ": " + target.call.Text() + " (" +
               point.operation + " #" + std::to_string(target.nth) + ", " + ResultName(code) + ")");

  ScriptRun(sim);
  sim.FailCall(point.operation, target.nth, code);
  std::vector<int> pumpsWithALock;
  sim.SetPumpScript([&](int pump) -> std::vector<sim::Event> {
    for (const auto& surface : sim.Surfaces()) {
      if (surface->Pixels().IsLocked()) pumpsWithALock.push_back(pump);
    }
    return {};
  });

  const int status = RunToEnd();

  const sim::CallLog& records = sim.Records();
  std::vector<std::size_t> failed;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].failed) failed.push_back(i);
  }
  ASSERT_EQ(failed.size(), 1u) << "the scripted failure did not happen once";
  const std::size_t at = failed.front();
  ASSERT_TRUE(SameCall(records[at], target.call)) << "failed: " << records[at].Text();
  const sim::CallLog afterRecords(records.begin() + static_cast<std::ptrdiff_t>(at) + 1, records.end());
  const std::vector<std::string> after = LinesOf(afterRecords);

  // On every way out.
  EXPECT_THAT(pumpsWithALock, IsEmpty()) << "a surface was locked while messages were pumped";
  for (const auto& surface : sim.Surfaces()) {
    EXPECT_FALSE(surface->Pixels().IsLocked()) << surface->Name();
  }
  EXPECT_FALSE(sim.ModeSet()) << "the display mode was not given back";
  EXPECT_NE(sim.CooperativeLevel(), kFullScreenExclusive);
  if (form.DDraw) {
    EXPECT_TRUE(sim.DisplayGivenBack());
  }

  const std::vector<std::string>& giveBack = kGiveBack;
  switch (expected) {
    case Outcome::Fatal: {
      EXPECT_EQ(status, 1);
      EXPECT_THAT(errors.str(), IsOneFatalLine(point.operation));
      // Nothing runs after the failure but giving the display back.
      if (form.DDraw) {
        EXPECT_EQ(after, giveBack);
      } else {
        EXPECT_THAT(after, IsEmpty());
      }
      break;
    }
    case Outcome::UnlockRefused: {
      EXPECT_EQ(status, 1);
      EXPECT_THAT(errors.str(), IsOneFatalLine("in Unlock"));
      EXPECT_THAT(errors.str(), testing::HasSubstr(std::string("while handling ")));
      EXPECT_THAT(errors.str(), testing::HasSubstr(std::string(" in ") + point.operation));
      // The handler's unlock, refused, then only giving the display back.
      ASSERT_FALSE(afterRecords.empty());
      EXPECT_EQ(afterRecords.front().operation, "Unlock");
      EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.end()), giveBack);
      break;
    }
    case Outcome::BenchmarkEnds: {
      EXPECT_EQ(status, 0);
      EXPECT_THAT(errors.str(), IsEmpty());
      // At most the handler's unlock, then the orderly end: no pump, no copy.
      std::vector<std::string> rest = after;
      if (!afterRecords.empty() && afterRecords.front().operation == "Unlock") rest.erase(rest.begin());
      EXPECT_EQ(rest, giveBack);
      break;
    }
    case Outcome::PlotterHandles: {
      EXPECT_EQ(status, 0);
      EXPECT_THAT(errors.str(), IsEmpty());
      // The same frame copies, writes and flips; the run then goes as the
      // clean one did.
      EXPECT_THAT(First(FrameCallsAfter(records, at), 4), ElementsAre("BltFast", "DrawText", "DrawText", "Flip"));
      EXPECT_EQ(sim.CountOf("Flip"), Clean().flips);
      EXPECT_EQ(sim.CountOf("RestoreAllSurfaces"), Clean().restores);
      EXPECT_TRUE(AnyEvent(afterRecords, "Click"));
      break;
    }
    case Outcome::FrameEndsEarly: {
      EXPECT_EQ(status, 0);
      EXPECT_THAT(errors.str(), IsEmpty());
      // Straight to the main loop's pump; the next frame finds the mode held
      // and still restores and rebuilds before it copies.
      EXPECT_THAT(First(FrameCallsAfter(records, at), 9),
                  ElementsAre("PumpMessages", "TestCooperativeLevel", "PumpMessages", "RestoreAllSurfaces",
                              "CreateSurface", "BltFast", "DrawText", "DrawText", "Flip"));
      EXPECT_TRUE(AnyEvent(afterRecords, "Click"));
      break;
    }
  }
}

std::string CaseName(const testing::TestParamInfo<FaultCase>& info) {
  const auto& [point, code] = info.param;
  std::string name = std::string(PlaceName(point.place)) + "_";
  for (const char* c = point.operation; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  name += std::to_string(point.k) + (code == result::kSurfaceLost ? "_SurfaceLost" : "_Failure");
  return name;
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, EveryFaultPoint,
                         testing::Combine(testing::ValuesIn(kFaultPoints),
                                          testing::Values(result::kGenericFailure, result::kSurfaceLost)),
                         CaseName);

}  // namespace
}  // namespace sparkvale
