// The address space each way of running needs, and what is said below it.
#include "platform/address_space.h"

#include <gtest/gtest.h>

namespace sparkvale {
namespace {

// Unsigned long long, since 4096 * kMiB is 2^32 and would not fit in 32 bits.
constexpr unsigned long long kMiB = 1024ULL * 1024ULL;

// The rows fix the order of precedence: measuring wins over both variables, then a video driver
// that is named, then the Wayland display. An empty string counts as unset for either variable, so
// "" for the driver falls through to the display, and "" for the display gives X11.
TEST(AddressSpace, TheWayOfTheRunFollowsWhereSdlWouldGo) {
  const struct {
    bool measure;
    const char* videoDriver;
    const char* waylandDisplay;
    RunPath path;
  } rows[] = {
      {true, "wayland", "wayland-0", RunPath::kMeasure},
      {false, nullptr, nullptr, RunPath::kX11},
      {false, nullptr, "", RunPath::kX11},
      {false, nullptr, "wayland-1", RunPath::kWayland},
      {false, "", "wayland-1", RunPath::kWayland},
      {false, "x11", "wayland-1", RunPath::kX11},
      {false, "wayland", nullptr, RunPath::kWayland},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(RunPathOf(row.measure, row.videoDriver, row.waylandDisplay), row.path)
        << row.measure << " " << (row.videoDriver ? row.videoDriver : "(unset)") << " "
        << (row.waylandDisplay ? row.waylandDisplay : "(unset)");
  }
}

// Every limit of the table in RELIABILITY.md below a way's least is
// refused, and at the least and above nothing is.
TEST(AddressSpace, BelowTheLeastOfItsWayARunIsRefusedWithTheLimitAndTheLeast) {
  for (const RunPath path : {RunPath::kMeasure, RunPath::kX11, RunPath::kWayland}) {
    const unsigned long long least = LeastAddressSpace(path);
    EXPECT_EQ(AddressSpaceRefusal(path, std::nullopt), "") << "unlimited";
    EXPECT_EQ(AddressSpaceRefusal(path, least), "");
    EXPECT_EQ(AddressSpaceRefusal(path, 4096 * kMiB), "");
    // The least itself is accepted, so a single byte less is the nearest value that must be
    // refused.
    EXPECT_NE(AddressSpaceRefusal(path, least - 1), "");
    EXPECT_NE(AddressSpaceRefusal(path, 28 * kMiB), "");
  }
  // The messages give each size twice, in MiB and in the KiB that ulimit -v takes: 60 * 1024 =
  // 61440 and 72 * 1024 = 73728.
  EXPECT_EQ(AddressSpaceRefusal(RunPath::kX11, 60 * kMiB),
            "too little address space: the limit is 60 MiB (ulimit -v 61440), and a run on X11 needs at least 72 MiB "
            "(ulimit -v 73728); raise the limit with ulimit -v");
  // 100 MiB lies between the X11 least of 72 and the Wayland least of 304, so the way out that the
  // message names, XWayland, would fit under this very limit.
  EXPECT_EQ(AddressSpaceRefusal(RunPath::kWayland, 100 * kMiB),
            "too little address space: the limit is 100 MiB (ulimit -v 102400), and a run on Wayland needs at least "
            "304 MiB (ulimit -v 311296); raise the limit with ulimit -v (under XWayland, with WAYLAND_DISPLAY unset, "
            "the least is 72 MiB (ulimit -v 73728))");
  EXPECT_EQ(AddressSpaceRefusal(RunPath::kMeasure, 28 * kMiB),
            "too little address space: the limit is 28 MiB (ulimit -v 28672), and --measure needs at least 33 MiB "
            "(ulimit -v 33792); raise the limit with ulimit -v");
}

TEST(AddressSpace, RunningOutLaterSaysWhenAndTheLimit) {
  EXPECT_EQ(OutOfMemoryReason("the start-up", 80 * kMiB),
            "out of memory during the start-up (the address space is limited to 80 MiB (ulimit -v 81920))");
  // Without a limit there is no number to report, so the whole parenthesis is dropped.
  EXPECT_EQ(OutOfMemoryReason("the run", std::nullopt), "out of memory during the run");
}

}  // namespace
}  // namespace sparkvale
