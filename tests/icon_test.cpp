// The anti-aliased icon images that the package installs: each pixel is the
// mean of the point-drawn icon over its part of a finer grid, the edges
// take partial alpha, and the colours along them are not darkened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>

#include "icon/window_icon.h"

namespace sparkvale {
namespace {

// The pixel that the kIconSamples x kIconSamples block at (x, y) of the
// point-drawn icon at kIconSamples times the size makes: its points are the
// smooth pixel's sample points.
IconPixel BlockMean(const IconImage& fine, int x, int y) {
  int covered = 0;
  int red = 0;
  int green = 0;
  int blue = 0;
  for (int j = 0; j < kIconSamples; ++j) {
    for (int i = 0; i < kIconSamples; ++i) {
      const int fx = x * kIconSamples + i;
      const int fy = y * kIconSamples + j;
      const std::uint8_t index = fine.indices[static_cast<std::size_t>(fy * fine.size + fx)];
      if (index == kIconTransparent) continue;
      ++covered;
      red += kIconPalette[index].red;
      green += kIconPalette[index].green;
      blue += kIconPalette[index].blue;
    }
  }
  if (covered == 0) return {0, 0, 0, 0};
  constexpr int points = kIconSamples * kIconSamples;
  const auto mean = [covered](int sum) { return static_cast<std::uint8_t>((sum + covered / 2) / covered); };
  return {mean(red), mean(green), mean(blue), static_cast<std::uint8_t>((covered * 255 + points / 2) / points)};
}

TEST(SmoothIcon, EachPixelIsTheMeanOfThePointDrawnIconOverItsBlock) {
  // 16 and 32: the point-drawn icon at 8 times their size is within its
  // range (up to 256).
  for (int size : {16, 32}) {
    SCOPED_TRACE(size);
    const SmoothIconImage smooth = DrawSmoothIcon(size);
    const IconImage fine = DrawIconAtSize(size * kIconSamples);
    ASSERT_EQ(smooth.size, size);
    ASSERT_EQ(smooth.pixels.size(), static_cast<std::size_t>(size * size));
    int differing = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (!(smooth.pixels[static_cast<std::size_t>(y * size + x)] == BlockMean(fine, x, y))) ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(SmoothIcon, EdgesTakePartialAlphaAndKeepTheirColour) {
  for (int size : {16, 48, 256}) {
    SCOPED_TRACE(size);
    const SmoothIconImage image = DrawSmoothIcon(size);
    std::set<int> alphas;
    int partial = 0;
    for (const IconPixel& p : image.pixels) {
      alphas.insert(p.alpha);
      if (p.alpha > 0 && p.alpha < 255) ++partial;
    }
    // A hard-edged image has two: 0 and 255.
    EXPECT_GE(alphas.size(), 5u);
    // The disc's rim is about 2 pi r pixels long; every pixel it crosses is
    // partly covered.
    EXPECT_GE(partial, static_cast<int>(2 * 3.14 * kIconDiscRadius * size / 2 * 0.8));
    EXPECT_EQ(image.pixels.front().alpha, 0) << "a corner is bare";
    const IconPixel centre = image.pixels[static_cast<std::size_t>(size / 2 * size + size / 2)];
    EXPECT_EQ(centre, (IconPixel{255, 255, 255, 255})) << "the white core, opaque";
    // On the diagonal the star ends well inside the disc (at 0.35 of the
    // half width), so the partly covered pixels there are the navy disc's
    // rim over the bare ground: their colour stays navy, alpha is not
    // premultiplied into it.
    const IconColour navy = kIconPalette[kIconNavy];
    int rim = 0;
    for (int i = 0; i < size; ++i) {
      const IconPixel& p = image.pixels[static_cast<std::size_t>(i * size + i)];
      if (p.alpha == 0 || p.alpha == 255) continue;
      ++rim;
      EXPECT_EQ(p, (IconPixel{navy.red, navy.green, navy.blue, p.alpha})) << "at " << i;
    }
    EXPECT_GE(rim, 2) << "the diagonal crosses the rim twice";
  }
}

TEST(SmoothIcon, RefusesSizesOutsideTheThemes) {
  EXPECT_THROW(DrawSmoothIcon(15), std::invalid_argument);
  EXPECT_THROW(DrawSmoothIcon(257), std::invalid_argument);
  EXPECT_NO_THROW(DrawSmoothIcon(16));
}

}  // namespace
}  // namespace sparkvale
