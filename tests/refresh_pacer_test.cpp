// The pace of the software paths on a clock of the test's own: one frame a
// refresh, the wait shortened by the time the frame took, and a late frame
// starting the count again instead of a burst of frames to catch up.
#include "platform/sdl/present/refresh_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace sparkvale::sdl {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

struct FakeClock {
  RefreshPacer::TimePoint now{std::chrono::hours(1)};
  std::vector<RefreshPacer::TimePoint> sleptUntil;
  RefreshPacer Pacer() {
    return RefreshPacer([this] { return now; },
                        [this](RefreshPacer::TimePoint until) {
                          sleptUntil.push_back(until);
                          now = until;
                        });
  }
};

TEST(RefreshPacer, KeepsOneFrameARefreshAndStartsAgainAfterALateFrame) {
  FakeClock clock;
  RefreshPacer pacer = clock.Pacer();
  const nanoseconds period{1'000'000'000 / 60};
  const RefreshPacer::TimePoint start = clock.now;

  EXPECT_EQ(pacer.Wait(60), nanoseconds(0)) << "the first frame goes at once";
  clock.now += milliseconds(4);  // a frame that took 4 ms
  EXPECT_EQ(pacer.Wait(60), period - milliseconds(4));
  EXPECT_EQ(clock.now, start + period);
  EXPECT_EQ(pacer.Wait(60), period) << "at once after the last refresh: a whole period";
  EXPECT_EQ(clock.now, start + 2 * period);

  clock.now += period * 5 / 2;  // late by more than a refresh
  const RefreshPacer::TimePoint late = clock.now;
  EXPECT_EQ(pacer.Wait(60), nanoseconds(0));
  EXPECT_EQ(pacer.Wait(60), period) << "no burst: the next one is a period after the late one";
  EXPECT_EQ(clock.now, late + period);

  // A new rate counts from the refresh already due.
  EXPECT_EQ(pacer.Wait(30), period);
  EXPECT_EQ(pacer.Wait(30), nanoseconds(1'000'000'000 / 30));
}

TEST(RefreshPacer, AfterARestartTheNextFrameGoesAtOnce) {
  FakeClock clock;
  RefreshPacer pacer = clock.Pacer();
  pacer.Wait(60);
  pacer.Restart();
  EXPECT_EQ(pacer.Wait(60), nanoseconds(0));
  EXPECT_TRUE(clock.sleptUntil.empty());
}

}  // namespace
}  // namespace sparkvale::sdl
