// Where a frame changed: nothing for the same frame, each change inside a
// rectangle of whole runs and bands around it, a block of text rewritten
// as one rectangle (one request to the X server, not one per band), and
// the whole frame after Forget.
#include "platform/sdl/present/changed_areas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sparkvale::sdl {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

TEST(ChangedAreas, FindsEachChangeInOneRectangleOfWholeRunsAndBands) {
  struct Row {
    const char* what;
    std::vector<SDL_Rect> changed;   // areas set to a new value
    std::vector<SDL_Rect> expected;  // the rectangles found
  };
  const Row rows[] = {
      {"nothing", {}, {}},
      {"one pixel", {{100, 50, 1, 1}}, {{96, 48, 16, 8}}},
      {"the last pixel", {{639, 479, 1, 1}}, {{624, 472, 16, 8}}},
      {"two far apart", {{0, 0, 1, 1}, {600, 400, 1, 1}}, {{0, 0, 16, 8}, {592, 400, 16, 8}}},
      {"a line of text over four bands", {{30, 20, 370, 24}}, {{16, 16, 384, 32}}},
  };
  for (const Row& row : rows) {
    std::vector<std::uint16_t> frame(kWidth * kHeight, 0x1234);
    ChangedAreas areas;
    ASSERT_EQ(areas.Find(frame.data(), kWidth, kHeight).size(), 1u) << "the first frame is all new";
    for (const SDL_Rect& r : row.changed) {
      for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) frame[static_cast<std::size_t>(y * kWidth + x)] = 0xFFFF;
      }
    }
    const std::vector<SDL_Rect> found = areas.Find(frame.data(), kWidth, kHeight);
    ASSERT_EQ(found.size(), row.expected.size()) << row.what;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_TRUE(SDL_RectEquals(&found[i], &row.expected[i]))
          << row.what << ": " << found[i].x << "," << found[i].y << " " << found[i].w << "x" << found[i].h;
    }
    EXPECT_TRUE(areas.Find(frame.data(), kWidth, kHeight).empty()) << row.what << ", shown again";
    areas.Forget();
    const SDL_Rect whole{0, 0, kWidth, kHeight};
    const std::vector<SDL_Rect> afterForget = areas.Find(frame.data(), kWidth, kHeight);
    ASSERT_EQ(afterForget.size(), 1u) << row.what << ", after Forget";
    EXPECT_TRUE(SDL_RectEquals(&afterForget[0], &whole)) << row.what << ", after Forget";
  }
}

}  // namespace
}  // namespace sparkvale::sdl

namespace sparkvale::sdl {
namespace {

// A flip chain's two buffers hold an unchanged row under two versions of
// their own: once each has been found to hold the row shown, neither is
// read again. Rows given under a known version are trusted here, which is
// what shows that they were not compared.
TEST(ChangedAreas, ReadsNoRowWhoseVersionIsKnownToHoldTheRowShownEvenFromTheOtherBuffer) {
  std::vector<std::uint16_t> frame(kWidth * kHeight, 0x1234);
  const std::vector<std::uint64_t> first(kHeight, 1);
  const std::vector<std::uint64_t> second(kHeight, 2);
  ChangedAreas areas;
  ASSERT_EQ(areas.Find(frame.data(), kWidth, kHeight, first.data()).size(), 1u);
  EXPECT_TRUE(areas.Find(frame.data(), kWidth, kHeight, second.data()).empty()) << "compared, the same";
  frame[100 * kWidth + 10] = 0xFFFF;
  EXPECT_TRUE(areas.Find(frame.data(), kWidth, kHeight, first.data()).empty()) << "version 1 is known";
  EXPECT_TRUE(areas.Find(frame.data(), kWidth, kHeight, second.data()).empty()) << "version 2 is known";
  std::vector<std::uint64_t> third = second;
  third[100] = 3;
  const std::vector<SDL_Rect> found = areas.Find(frame.data(), kWidth, kHeight, third.data());
  ASSERT_EQ(found.size(), 1u) << "a new version is compared";
  EXPECT_EQ(found[0].y, 96);
  frame[100 * kWidth + 10] = 0x1234;  // what version 1 holds
  EXPECT_FALSE(areas.Find(frame.data(), kWidth, kHeight, first.data()).empty())
      << "once the row shown changed, the old versions no longer name it";
}

}  // namespace
}  // namespace sparkvale::sdl
