// The first frames with the tick count where the system's is when a program
// starts: far above 1000, so that the first frame closes the first rate
// window at once and publishes the pixels of its own stars, and the next
// figure counts a whole second.
// On the simulated backend with scripted ticks, and on the real backend with
// the real clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "app/run_program.h"
#include "form/form1.h"
#include "platform/sdl/clock.h"
#include "platform/sdl/sdl_runtime.h"
#include "support/benchmark_windows.h"
#include "support/form_fixture.h"
#include "support/known_calls.h"
#include "support/watched_runtime.h"

namespace sparkvale {
namespace {

constexpr Long kOrigin = 86'400'000;  // a system up for a day

struct FirstFrames {
  int clickAtPump;       // the frame before it is the last one drawn
  Long pixelsPerSecond;  // the figure then
};

void PrintTo(const FirstFrames& row, std::ostream* out) { *out << "click at pump " << row.clickAtPump; }

class SimulatedTickOrigin : public FormFixture, public testing::WithParamInterface<FirstFrames> {};

// Each frame pumps twice (after the full-screen test and in the main
// loop), and the simulated clock goes on in steps of 100 ms after the
// benchmark's three windows.
TEST_P(SimulatedTickOrigin, FirstFramePublishes52AndTheNextFigureIsAWholeSecondsCount) {
  sim.ScriptTicks(BenchmarkTicks(kOrigin, 100));

  ASSERT_EQ(RunAndClickAtPump(GetParam().clickAtPump), 0) << errors.str();

  EXPECT_EQ(form.PixelsPerSecond, GetParam().pixelsPerSecond);
}

INSTANTIATE_TEST_SUITE_P(Frames, SimulatedTickOrigin,
                         testing::Values(
                             // The first frame reads kOrigin + 400 and closes the window.
                             FirstFrames{2, kStarPixelsPerFrame},
                             // Frames 2 to 10 read 100 to 900 ms after the window opened.
                             FirstFrames{20, kStarPixelsPerFrame},
                             // Frame 11, 1000 ms on, closes it with the ten frames since.
                             FirstFrames{22, 10 * kStarPixelsPerFrame}));

TEST(RealTickOrigin, IsTheSystemsSoTheFirstFramePublishes52AndTheNextAWholeSecond) {
  // Milliseconds since the system started, modulo 2^32: at least 1000 on
  // any machine up for more than a second (bar the first second of each
  // 49.7-day cycle).
  const Long first = sdl::Clock().TickCount();
  EXPECT_GE(static_cast<std::uint32_t>(first), 1000u) << "tick count " << first;

  Form1* program = nullptr;
  Long firstFigure = -1;
  Long firstWindowClosedAt = 0;
  Long countBeforeClosing = 0;
  Long secondFigure = -1;
  Long secondWindowClosedAt = 0;
  const Long deadline = static_cast<Long>(static_cast<std::uint32_t>(first) + 10'000u);
  WatchedRuntime runtime([&] {
    Form1& form = *program;
    if (form.LastTick == 0) return;  // no frame yet
    if (firstFigure < 0) {
      firstFigure = form.PixelsPerSecond;
      firstWindowClosedAt = form.LastTick;
    } else if (form.LastTick != firstWindowClosedAt && secondFigure < 0) {
      secondFigure = form.PixelsPerSecond;
      secondWindowClosedAt = form.LastTick;
    } else if (secondFigure < 0) {
      countBeforeClosing = form.PixelCount;
    }
    const bool late = static_cast<std::int32_t>(form.Dx->TickCount() - deadline) > 0;
    if (secondFigure >= 0 || late) form.OnClick();
  });
  Form1 form(runtime);
  program = &form;
  std::ostringstream errors;

  ASSERT_EQ(RunForm(form, runtime, errors), 0) << errors.str();

  EXPECT_EQ(firstFigure, kStarPixelsPerFrame);
  ASSERT_GE(secondFigure, 0) << "no second window closed within 10 s";
  EXPECT_GE(static_cast<std::uint32_t>(secondWindowClosedAt) - static_cast<std::uint32_t>(firstWindowClosedAt), 1000u);
  // The frames of the whole window, the closing one's stars included.
  EXPECT_EQ(secondFigure, countBeforeClosing + kStarPixelsPerFrame);
  EXPECT_GT(secondFigure, kStarPixelsPerFrame);
}

}  // namespace
}  // namespace sparkvale
