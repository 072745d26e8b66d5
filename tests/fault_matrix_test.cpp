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
// failing call's number is counted, not written down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "form_fixture.h"

namespace sparkvale {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

constexpr int kSurfacePixels = 640 * 480;
constexpr int kStarPixels = 13;
constexpr int kPlotterPixels = 4 * kStarPixels;

const std::string kModeLostTest = "TestCooperativeLevel() = " + std::to_string(result::kNoExclusiveMode);

// The scripted run. Pumps 1 to 4 belong to the first two frames (one after
// the wait, one in the main loop); the full screen goes at the fourth and
// comes back at the fifth, inside the third frame's wait; pump 9 is the main
// loop's after the fourth frame.
void ScriptRun(sim::SimSystem& sim) {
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
  PlotterHandles,  // the star plotter's handler: the frame goes on
  FrameEndsEarly,  // a lost surface after the wait: the next frame recovers
};

struct FaultPoint {
  Place place;
  const char* operation;
  int k;  // the k-th call of `operation` from the start of `place`
  const char* what;
  Outcome onFailure;      // the call reports a plain failure
  Outcome onSurfaceLost;  // the call reports the surface lost
};

constexpr Outcome F = Outcome::Fatal;
constexpr Outcome B = Outcome::BenchmarkEnds;
constexpr Outcome P = Outcome::PlotterHandles;
constexpr Outcome E = Outcome::FrameEndsEarly;

const FaultPoint kFaultPoints[] = {
    {Place::StartUp, "NewDirectX7", 1, "root object", F, F},
    {Place::StartUp, "DirectDrawCreate", 1, "display object", F, F},
    {Place::StartUp, "Show", 1, "showing the window", F, F},
    {Place::StartUp, "SetCooperativeLevel", 1, "exclusive full-screen level", F, F},
    {Place::StartUp, "SetDisplayMode", 1, "640 x 480 x 16", F, F},
    {Place::StartUp, "CreateSurface", 1, "flipping chain", F, F},
    {Place::StartUp, "GetAttachedSurface", 1, "back buffer", F, F},
    {Place::StartUp, "GetSurfaceDesc", 1, "back buffer's description", F, F},
    {Place::StartUp, "CreateSurface", 2, "work surface", F, F},
    {Place::StartUp, "Lock", 1, "benchmark's lock", B, B},
    {Place::StartUp, "TickCount", 1, "benchmark's start tick", B, B},
    {Place::StartUp, "SetLockedPixel", 1, "benchmark's first pixel", B, B},
    {Place::StartUp, "SetLockedPixel", kSurfacePixels, "benchmark's last pixel", B, B},
    {Place::StartUp, "TickCount", 2, "benchmark's tick after the pass", B, B},
    {Place::StartUp, "Unlock", 1, "benchmark's unlock", B, B},
    {Place::StartUp, "TickCount", 3, "benchmark's elapsed tick", B, B},
    {Place::StartUp, "Lock", 3, "benchmark's last window's lock", B, B},
    {Place::StartUp, "SetLockedPixel", 3 * kSurfacePixels, "benchmark's last window's last pixel", B, B},
    {Place::StartUp, "Unlock", 3, "benchmark's last window's unlock", B, B},
    {Place::StartUp, "TickCount", 9, "benchmark's last window's elapsed tick", B, B},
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
    {Place::FirstFrame, "Lock", 1, "plotter's lock", P, P},
    {Place::FirstFrame, "SetLockedPixel", 1, "plotter's first pixel", P, P},
    {Place::FirstFrame, "SetLockedPixel", 2 * kStarPixels + 1, "third star's centre", P, P},
    {Place::FirstFrame, "SetLockedPixel", kPlotterPixels, "plotter's last pixel", P, P},
    {Place::FirstFrame, "Unlock", 1, "plotter's unlock", P, P},
    {Place::FirstFrame, "TickCount", 1, "plotter's window test", P, P},
    {Place::FirstFrame, "TickCount", 2, "plotter's tick that closes the window", P, P},
    {Place::FirstFrame, "BltFast", 1, "copy", F, E},
    {Place::FirstFrame, "DrawText", 1, "first line", F, E},
    {Place::FirstFrame, "DrawText", 2, "second line", F, E},
    {Place::FirstFrame, "Flip", 1, "flip", F, E},
    {Place::FirstFrame, "PumpMessages", 2, "main loop's pump", F, F},

    {Place::LossFrame, "TestCooperativeLevel", 1, "mode test that finds it lost", F, F},
    {Place::LossFrame, "PumpMessages", 1, "pump in the wait", F, F},
    {Place::LossFrame, "TestCooperativeLevel", 2, "mode test that finds it back", F, F},
    {Place::LossFrame, "PumpMessages", 2, "pump after the wait", F, F},
    {Place::LossFrame, "RestoreAllSurfaces", 1, "restore", F, E},
    {Place::LossFrame, "CreateSurface", 1, "new work surface", F, E},
    {Place::LossFrame, "Lock", 1, "benchmark's lock", B, B},
    {Place::LossFrame, "TickCount", 1, "benchmark's start tick", B, B},
    {Place::LossFrame, "SetLockedPixel", 1, "benchmark's first pixel", B, B},
    {Place::LossFrame, "SetLockedPixel", kSurfacePixels, "benchmark's last pixel", B, B},
    {Place::LossFrame, "TickCount", 2, "benchmark's tick after the pass", B, B},
    {Place::LossFrame, "Unlock", 1, "benchmark's unlock", B, B},
    {Place::LossFrame, "TickCount", 3, "benchmark's elapsed tick", B, B},
    {Place::LossFrame, "Lock", 3, "benchmark's last window's lock", B, B},
    {Place::LossFrame, "TickCount", 9, "benchmark's last window's elapsed tick", B, B},
    {Place::LossFrame, "Lock", 4, "plotter's lock", P, P},
    {Place::LossFrame, "SetLockedPixel", 3 * kSurfacePixels + 1, "plotter's first pixel", P, P},
    {Place::LossFrame, "SetLockedPixel", 3 * kSurfacePixels + kPlotterPixels, "plotter's last pixel", P, P},
    {Place::LossFrame, "Unlock", 4, "plotter's unlock", P, P},
    {Place::LossFrame, "TickCount", 10, "plotter's window test", P, P},
    {Place::LossFrame, "TickCount", 11, "plotter's tick that closes the window", P, P},
    {Place::LossFrame, "BltFast", 1, "copy", F, E},
    {Place::LossFrame, "DrawText", 1, "first line", F, E},
    {Place::LossFrame, "DrawText", 2, "second line", F, E},
    {Place::LossFrame, "Flip", 1, "flip", F, E},
    {Place::LossFrame, "PumpMessages", 3, "main loop's pump", F, F},

    {Place::Click, "RestoreDisplayMode", 1, "giving the mode back", F, F},
    {Place::Click, "SetCooperativeLevel", 1, "normal level", F, F},
};

void PrintTo(const FaultPoint& point, std::ostream* out) {
  *out << PlaceName(point.place) << ' ' << point.operation << " #" << point.k << " (" << point.what << ')';
}

// The operation of a recorded call, as FailCall names it:
// "offscreen3.Lock([0 0 640 480], 1, 0)" is Lock, "TickCount() = 100" is
// TickCount, "Font.Size = 12" is Font.Size. Records that are no calls
// ("Load", "event Click") give their first word.
std::string OperationOf(const std::string& call) {
  std::string head = call.substr(0, call.find_first_of("( "));
  const auto dot = head.find('.');
  if (dot != std::string::npos && std::islower(static_cast<unsigned char>(head[0]))) head = head.substr(dot + 1);
  return head;
}

// The clean run's call log, every pixel write included, and where each place
// begins in it.
struct CleanRun {
  std::vector<std::string> calls;
  std::vector<std::string> operations;  // of each call
  std::vector<std::size_t> placeStart;  // by Place
  int status = -1;
  int flips = 0;
  int restores = 0;
};

std::size_t FirstIndexOf(const std::vector<std::string>& calls, const std::string& prefix) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind(prefix, 0) == 0) return i;
  }
  return calls.size();
}

const CleanRun& Clean() {
  static const CleanRun run = [] {
    sim::SimSystem sim;
    Form1 form{sim};
    std::ostringstream errors;
    ScriptRun(sim);
    sim.LogPixelWrites(true);
    CleanRun clean;
    clean.status = RunForm(form, sim, errors);
    clean.calls = sim.Calls();
    for (const auto& call : clean.calls) clean.operations.push_back(OperationOf(call));
    clean.flips = sim.CountOf("Flip");
    clean.restores = sim.CountOf("RestoreAllSurfaces");
    clean.placeStart = {0, FirstIndexOf(clean.calls, "TestCooperativeLevel"), FirstIndexOf(clean.calls, kModeLostTest),
                        FirstIndexOf(clean.calls, "event Click")};
    return clean;
  }();
  return run;
}

struct Located {
  int nth = 0;       // the call's number among all calls of its operation
  std::string call;  // its record in the clean run
};

// Finds the row's call in the clean run; fails the test when the row names a
// call that its place does not make.
Located Locate(const FaultPoint& point) {
  const CleanRun& clean = Clean();
  const auto place = static_cast<std::size_t>(point.place);
  const std::size_t begin = clean.placeStart[place];
  const std::size_t end = place + 1 < clean.placeStart.size() ? clean.placeStart[place + 1] : clean.calls.size();
  Located found;
  int within = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (clean.operations[i] != point.operation) continue;
    ++found.nth;
    if (i >= begin && ++within == point.k) {
      found.call = clean.calls[i];
      return found;
    }
  }
  ADD_FAILURE() << PlaceName(point.place) << " makes no call " << point.k << " of " << point.operation;
  return {};
}

// "TickCount() = 300" fails as "TickCount() -> fails": the value is never made.
bool SameCall(const std::string& failed, const std::string& clean) {
  return failed == clean || clean.rfind(failed + " = ", 0) == 0;
}

// The frame-level calls after index `from`, by operation.
std::vector<std::string> FrameCallsAfter(const std::vector<std::string>& calls, std::size_t from) {
  static const std::vector<std::string> kFrameOps = {
      "TestCooperativeLevel", "PumpMessages", "RestoreAllSurfaces", "CreateSurface", "BltFast", "DrawText", "Flip"};
  std::vector<std::string> ops;
  for (std::size_t i = from + 1; i < calls.size(); ++i) {
    std::string op = OperationOf(calls[i]);
    if (std::find(kFrameOps.begin(), kFrameOps.end(), op) != kFrameOps.end()) ops.push_back(std::move(op));
  }
  return ops;
}

std::vector<std::string> Prefix(const std::vector<std::string>& ops, std::size_t count) {
  return {ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(std::min(count, ops.size()))};
}

bool Contains(const std::vector<std::string>& calls, const std::string& fragment) {
  return std::any_of(calls.begin(), calls.end(),
                     [&](const std::string& call) { return call.find(fragment) != std::string::npos; });
}

using FaultCase = std::tuple<FaultPoint, Long>;

class EveryFaultPoint : public FormFixture, public testing::WithParamInterface<FaultCase> {};

TEST_P(EveryFaultPoint, EndsAsTheTableSaysWithTheScreenGivenBackAndNothingLocked) {
  const auto& [point, code] = GetParam();
  const Outcome expected = code == result::kSurfaceLost ? point.onSurfaceLost : point.onFailure;
  const Located target = Locate(point);
  ASSERT_GT(target.nth, 0);
  SCOPED_TRACE(std::string(PlaceName(point.place)) + ", " + point.what + ": " + target.call + " (" + point.operation +
               " #" + std::to_string(target.nth) + ", " + ResultName(code) + ")");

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

  const auto& calls = sim.Calls();
  std::vector<std::size_t> failed;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].ends_with(" -> fails")) failed.push_back(i);
  }
  ASSERT_EQ(failed.size(), 1u) << "the scripted failure did not happen once";
  const std::size_t at = failed.front();
  const std::string failedCall = calls[at].substr(0, calls[at].size() - std::string(" -> fails").size());
  ASSERT_TRUE(SameCall(failedCall, target.call)) << "failed: " << calls[at];
  const std::vector<std::string> after(calls.begin() + static_cast<std::ptrdiff_t>(at) + 1, calls.end());

  // On every way out.
  EXPECT_THAT(pumpsWithALock, IsEmpty()) << "a surface was locked while messages were pumped";
  for (const auto& surface : sim.Surfaces()) {
    EXPECT_FALSE(surface->Pixels().IsLocked()) << surface->Name();
  }
  EXPECT_FALSE(sim.ModeSet()) << "the display mode was not given back";
  EXPECT_NE(sim.CooperativeLevel(), DDSCL_FULLSCREEN + DDSCL_EXCLUSIVE + DDSCL_ALLOWMODEX);
  if (form.DDraw) {
    EXPECT_TRUE(sim.DisplayGivenBack());
  }

  const std::vector<std::string> giveBack = {"RestoreDisplayMode()", "SetCooperativeLevel(4660, 8)"};
  switch (expected) {
    case Outcome::Fatal: {
      EXPECT_EQ(status, 1);
      const std::string report = errors.str();
      EXPECT_THAT(report, StartsWith("sparkvale: fatal error: "));
      EXPECT_THAT(report, HasSubstr(point.operation));
      EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
      // Nothing runs after the failure but giving the display back.
      if (form.DDraw) {
        EXPECT_EQ(after, giveBack);
      } else {
        EXPECT_THAT(after, IsEmpty());
      }
      break;
    }
    case Outcome::BenchmarkEnds: {
      EXPECT_EQ(status, 0);
      EXPECT_THAT(errors.str(), IsEmpty());
      // At most the handler's unlock, then the orderly end: no pump, no copy.
      std::vector<std::string> rest = after;
      if (!rest.empty() && OperationOf(rest.front()) == "Unlock") rest.erase(rest.begin());
      EXPECT_EQ(rest, giveBack);
      break;
    }
    case Outcome::PlotterHandles: {
      EXPECT_EQ(status, 0);
      EXPECT_THAT(errors.str(), IsEmpty());
      // The same frame copies, writes and flips; the run then goes as the
      // clean one did.
      EXPECT_THAT(Prefix(FrameCallsAfter(calls, at), 4), ElementsAre("BltFast", "DrawText", "DrawText", "Flip"));
      EXPECT_EQ(sim.CountOf("Flip"), Clean().flips);
      EXPECT_EQ(sim.CountOf("RestoreAllSurfaces"), Clean().restores);
      EXPECT_TRUE(Contains(after, "event Click"));
      break;
    }
    case Outcome::FrameEndsEarly: {
      EXPECT_EQ(status, 0);
      EXPECT_THAT(errors.str(), IsEmpty());
      // Straight to the main loop's pump; the next frame finds the mode held
      // and still restores and rebuilds before it copies.
      EXPECT_THAT(Prefix(FrameCallsAfter(calls, at), 9),
                  ElementsAre("PumpMessages", "TestCooperativeLevel", "PumpMessages", "RestoreAllSurfaces",
                              "CreateSurface", "BltFast", "DrawText", "DrawText", "Flip"));
      EXPECT_TRUE(Contains(after, "event Click"));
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
