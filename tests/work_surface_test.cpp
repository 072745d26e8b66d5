// The off-screen work surface: made at start-up and again in every recovery,
// always black afterwards, with a fresh measurement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "support/benchmark_windows.h"
#include "support/form_fixture.h"
#include "support/known_calls.h"

namespace sparkvale {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// A form as the start-up sequence leaves it just before its first call of
// InitSurfaces: the display object exists and the back buffer's
// description has been read.
class WorkSurfaces : public FormFixture {
 protected:
  void SetUp() override {
    form.DDraw = form.Dx->DirectDrawCreate("");
    form.BackDesc.lWidth = 640;
    form.BackDesc.lHeight = 480;
  }

  // Calls recorded while `action` runs.
  std::vector<std::string> CallsDuring(const std::function<void()>& action) {
    return sparkvale::CallsDuring(sim, action);
  }

  const sim::SimSurface& Work() const { return AsSim(*form.WorkSurface); }
};

TEST_F(WorkSurfaces, FirstCallCreatesABlackSurfaceOfTheBackBufferSizeAndMeasures) {
  sim.ScriptTicks(BenchmarkTicks(0, 1000));

  const auto calls = CallsDuring([&] { form.InitSurfaces(); });

  EXPECT_THAT(calls,
              ElementsAreArray(Joined<std::string>({"CreateSurface(flags 7, caps 64, back buffers 0, 640 x 480)"},
                                                   BenchmarkCalls("offscreen1", 0, 1000))));
  ASSERT_TRUE(form.WorkSurface);
  EXPECT_EQ(Work().Pixels().Width(), 640);
  EXPECT_EQ(Work().Pixels().Height(), 480);
  EXPECT_EQ(NonZeroPixels(Work()), 0);
  EXPECT_FALSE(Work().Pixels().IsLocked());
  EXPECT_EQ(form.WorkDesc.lWidth, 640);
  EXPECT_EQ(form.WorkDesc.lHeight, 480);
  EXPECT_EQ(form.WorkDesc.lFlags, 7);
  EXPECT_EQ(form.WorkDesc.ddsCaps.lCaps, 64);
  EXPECT_EQ(form.WorkDesc.lBackBufferCount, 0);
  EXPECT_EQ(form.MaxThroughput, 0.31f);
}

TEST_F(WorkSurfaces, TakeTheBackBuffersSizeAsTheDisplayReportsIt) {
  // A back buffer larger than the mode asked for: the work surface follows
  // the back buffer, and the benchmark still fills the 640 x 480 it measures.
  form.BackDesc.lWidth = 800;
  form.BackDesc.lHeight = 600;
  sim.ScriptTicks(BenchmarkTicks(0, 1000));

  const auto calls = CallsDuring([&] { form.InitSurfaces(); });

  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "CreateSurface(flags 7, caps 64, back buffers 0, 800 x 600)");
  ASSERT_TRUE(form.WorkSurface);
  EXPECT_EQ(Work().Pixels().Width(), 800);
  EXPECT_EQ(Work().Pixels().Height(), 600);
  EXPECT_EQ(form.MaxThroughput, 0.31f);
}

TEST_F(WorkSurfaces, RecoveryReleasesTheOldSurfaceFirstAndStartsAgainFromBlack) {
  sim.ScriptTicks(BenchmarkTicks(0, 1000));
  form.InitSurfaces();
  ASSERT_EQ(form.MaxThroughput, 0.31f);
  // Stars accumulated on the old surface.
  const auto pixels = dynamic_cast<sim::SimSurface&>(*form.WorkSurface).MutablePixels().MutablePixels();
  std::fill(pixels.begin(), pixels.end(), 0x1234);
  sim.ScriptTicks(BenchmarkTicks(5000, 1536));

  const auto calls = CallsDuring([&] { form.InitSurfaces(); });

  EXPECT_THAT(calls, ElementsAreArray(Joined<std::string>(
                         {"offscreen1.Release()", "CreateSurface(flags 7, caps 64, back buffers 0, 640 x 480)"},
                         BenchmarkCalls("offscreen2", 5000, 1536))));
  ASSERT_TRUE(form.WorkSurface);
  EXPECT_EQ(Work().Name(), "offscreen2");
  EXPECT_EQ(Work().Pixels().Width(), 640);
  EXPECT_EQ(Work().Pixels().Height(), 480);
  EXPECT_EQ(NonZeroPixels(Work()), 0);
  EXPECT_EQ(sim.Surfaces().size(), 1u);  // the old one is gone
  EXPECT_EQ(form.MaxThroughput, 0.2f);
}

class RunningProgram : public FormFixture {};

TEST_F(RunningProgram, RecoveryRebuildsTheWorkSurfaceAtTheStartUpSizeAndMeasuresAgain) {
  // Start-up measures 0.31. The full screen goes at the first frame's pump
  // and comes back at the loop's pump; the second frame recovers and
  // measures 0.2.
  sim.ScriptTicks(Joined(BenchmarkTicks(0, 1000), BenchmarkTicks(5000, 1536)));
  sim.OnPump(1, {sim::Event::LoseFullScreen});
  sim.OnPump(2, {sim::Event::RegainFullScreen});
  Single atStartUp = 0.0f;
  sim.SetPumpScript([&](int pump) -> std::vector<sim::Event> {
    if (pump == 1) atStartUp = form.MaxThroughput;
    if (pump == 3) sim.LogPixelWriteRuns(true);  // the recovery's fill, then the stars
    return {};
  });

  EXPECT_EQ(RunAndClickAtPump(4), 0);

  EXPECT_EQ(atStartUp, 0.31f);
  EXPECT_EQ(form.MaxThroughput, 0.2f);
  EXPECT_EQ(sim.CountOf("GetSurfaceDesc"), 1);
  const auto lines = LinesOf(Except(sim.Records(), {"SetLockedPixel"}));  // the calls but the logged writes
  const std::vector<std::string> recovery(std::find(lines.begin(), lines.end(), "RestoreAllSurfaces()"), lines.end());
  const auto expected = Joined<std::string>(
      {"RestoreAllSurfaces()", "offscreen3.Release()", "CreateSurface(flags 7, caps 64, back buffers 0, 640 x 480)"},
      BenchmarkCalls("offscreen4", 5000, 1536));
  ASSERT_GE(recovery.size(), expected.size());
  EXPECT_THAT(First(recovery, expected.size()), ElementsAreArray(expected));
  const auto& work = AsSim(*form.WorkSurface);
  EXPECT_EQ(work.Name(), "offscreen4");
  EXPECT_EQ(work.Pixels().Width(), 640);
  EXPECT_EQ(work.Pixels().Height(), 480);
  // Black but for the second frame's four stars of 13 pixels: lit exactly
  // where they left a colour other than black.
  const auto runs = Only(sim.Records(), {"SetLockedPixel"});
  ASSERT_FALSE(runs.empty());
  ASSERT_EQ(runs.back().surface, "offscreen4");
  ASSERT_EQ(runs.back().Calls(), static_cast<std::size_t>(kStarPixelsPerFrame));
  const PixelPositions stars = LitByTheLastWrites(sim.Records(), "offscreen4");
  EXPECT_FALSE(stars.empty());
  EXPECT_EQ(LitPositions(work), stars);
}

// Parameter: whether an earlier call made a surface (a recovery) or not
// (the start-up).
class FailingCreateSurface : public WorkSurfaces, public testing::WithParamInterface<bool> {};

TEST_P(FailingCreateSurface, LeavesNoSurfaceRunsNoBenchmarkAndPassesTheErrorUp) {
  const bool recovery = GetParam();
  if (recovery) {
    sim.ScriptTicks(BenchmarkTicks(0, 1536));
    form.InitSurfaces();
    ASSERT_EQ(form.MaxThroughput, 0.2f);
  }
  const Single before = form.MaxThroughput;
  sim.FailCall("CreateSurface", recovery ? 2 : 1);

  const auto calls = CallsDuring([&] {
    try {
      form.InitSurfaces();
      ADD_FAILURE() << "no error passed up";
    } catch (const Error& error) {
      EXPECT_EQ(error.operation(), "CreateSurface") << error.what();
    }
  });

  const std::string failing = "CreateSurface(flags 7, caps 64, back buffers 0, 640 x 480) -> fails";
  if (recovery) {
    EXPECT_THAT(calls, ElementsAre("offscreen1.Release()", failing));
  } else {
    EXPECT_THAT(calls, ElementsAre(failing));
  }
  EXPECT_FALSE(form.WorkSurface);
  EXPECT_TRUE(sim.Surfaces().empty());
  EXPECT_EQ(form.MaxThroughput, before);
}

INSTANTIATE_TEST_SUITE_P(Calls, FailingCreateSurface, testing::Bool(), [](const testing::TestParamInfo<bool>& call) {
  return std::string(call.param ? "Recovery" : "StartUp");
});

}  // namespace
}  // namespace sparkvale
