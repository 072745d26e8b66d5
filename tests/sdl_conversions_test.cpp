// The SDL backend's number conversions: toolkit colours to RGB565, RGB565
// to the ARGB8888 texture, coverage mixing, and the tick-count wrap.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/runtime.h"
#include "platform/sdl/clock.h"
#include "platform/sdl/pixel_format.h"
#include "platform/sdl/present/presenter.h"

namespace sparkvale::sdl {
namespace {

TEST(ToolkitColour, RedIsTheLowByte) {
  struct Row {
    Long colour;
    std::uint16_t expected;
  };
  // The last two rows pin truncation to the 5-6-5 fields: (8, 4, 8) is the smallest colour that
  // sets each field to 1, giving 0x0821, while (7, 3, 7) falls to black, where rounding to nearest
  // would give 1s.
  for (const Row& row : {Row{ComposeColour(255, 255, 255), 0xFFFF}, Row{ComposeColour(0, 0, 0), 0x0000},
                         Row{ComposeColour(255, 0, 0), 0xF800}, Row{ComposeColour(0, 255, 0), 0x07E0},
                         Row{ComposeColour(0, 0, 255), 0x001F}, Row{ComposeColour(8, 4, 8), 0x0821},
                         Row{ComposeColour(7, 3, 7), 0x0000}}) {
    EXPECT_EQ(ToolkitColourTo565(row.colour), row.expected) << std::hex << row.colour;
  }
}

TEST(Rgb565ToArgb, FullChannelsStayFullAndRowsConvertInOrder) {
  const std::uint16_t row[] = {0xFFFF, 0x0000, 0xF800, 0x07E0, 0x001F, 0x0821};
  std::uint32_t out[6] = {};
  PixelLayout argb;
  ASSERT_TRUE(LayoutOf(SDL_PIXELFORMAT_ARGB8888, argb));
  ConvertRow565(row, out, 6, argb);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  // Black still needs its alpha byte, which also tells a converted pixel from the zeroed buffer.
  EXPECT_EQ(out[1], 0xFF000000u);
  EXPECT_EQ(out[2], 0xFFFF0000u);
  EXPECT_EQ(out[3], 0xFF00FF00u);
  EXPECT_EQ(out[4], 0xFF0000FFu);
  // Field values of 1 widen to 8, 4 and 8, yet a full field must reach 0xFF, which a plain left
  // shift would miss (31 << 3 is 0xF8).
  EXPECT_EQ(out[5], 0xFF080408u);
}

TEST(Mix565, CoverageRunsFromUnderToOver) {
  EXPECT_EQ(Mix565(0xF800, 0x001F, 0), 0xF800);
  EXPECT_EQ(Mix565(0xF800, 0x001F, 255), 0x001F);
  const std::uint16_t half = Mix565(0x0000, 0xFFFF, 128);
  // 128/255 of 31 is about 15.6 and of 63 about 31.6, so 16 and 32 need rounding; truncation would
  // give 15 and 31.
  EXPECT_EQ(Red8(half) >> 3, 16u);
  EXPECT_EQ(Green8(half) >> 2, 32u);
}

TEST(TickCount, WrapsModulo2To32IntoTheNegativeLongs) {
  struct Row {
    long long milliseconds;
    Long expected;
  };
  // From 2^31 on, 2^32 is subtracted: 4294967295 becomes -1.
  for (const Row& row : {Row{0, 0}, Row{2147483647LL, 2147483647}, Row{2147483648LL, -2147483647 - 1},
                         Row{4294967295LL, -1}, Row{4294967296LL + 5, 5}}) {
    EXPECT_EQ(Clock::WrapMilliseconds(row.milliseconds), row.expected) << row.milliseconds;
  }
}

TEST(Timer, IsWithinOneDay) {
  const double seconds = Clock().SystemTimer();
  EXPECT_GE(seconds, 0.0);
  EXPECT_LT(seconds, 86400.0 + 1.0);  // a leap second may add one
}

}  // namespace
}  // namespace sparkvale::sdl
