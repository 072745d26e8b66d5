// The spark icon; see window_icon.h.
#include "icon/window_icon.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace sparkvale {

// Colours the icon one point at a time: IconColourAt decides which shape covers a point, and the
// drawing functions differ only in which points they ask about. DrawIconAtSize asks once, at the
// middle of a pixel, and keeps the palette index. DrawSmoothIcon asks on a grid within the pixel
// and turns the answers into a mean colour and an alpha. The order of the palette matters, since
// the shape constants in the header are positions in it.
const std::array<IconColour, 16> kIconPalette = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

IconImage DrawIcon(int size) {
  if (size != 16 && size != 32) throw std::invalid_argument("icon size must be 16 or 32");
  return DrawIconAtSize(size);
}

// Both shapes are symmetric about the axes, so absolute values suffice. Later tests overwrite
// earlier ones: at (0.95, 0) the disc test fails, but sqrt(0.95) is about 0.975, so the olive tip
// shows beyond the navy disc.
std::uint8_t IconColourAt(double x, double y) {
  const double dx = std::abs(x);
  const double dy = std::abs(y);
  // A four-pointed star: |x|^0.5 + |y|^0.5 <= 1 has concave sides.
  const double star = std::sqrt(dx) + std::sqrt(dy);
  const double disc = std::hypot(dx, dy);
  std::uint8_t colour = kIconTransparent;
  if (disc <= kIconDiscRadius) colour = kIconNavy;
  if (star <= 1.0) colour = kIconOlive;
  if (star <= kIconInnerStar) colour = kIconYellow;
  if (disc <= kIconCoreRadius) colour = kIconWhite;
  return colour;
}

namespace {

void CheckInstalledSize(int size) {
  if (size < 16 || size > 256) throw std::invalid_argument("icon size must be from 16 to 256");
}

}  // namespace

IconImage DrawIconAtSize(int size) {
  // Must come before the allocation: with size at most 256, size * size is at most 65536 and
  // cannot overflow.
  CheckInstalledSize(size);
  IconImage image{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), kIconTransparent)};
  // The half pixel is already in this value: at size 16 the centre is 7.5, so column 0 maps to
  // -7.5 / 8 = -0.9375 and column 15 to +0.9375.
  const double centre = (size - 1) / 2.0;
  const double radius = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      image.indices[static_cast<std::size_t>(y * size + x)] =
          IconColourAt((x - centre) / radius, (y - centre) / radius);
    }
  }
  return image;
}

SmoothIconImage DrawSmoothIcon(int size) {
  CheckInstalledSize(size);
  SmoothIconImage image{size, std::vector<IconPixel>(static_cast<std::size_t>(size * size), IconPixel{0, 0, 0, 0})};
  const double radius = size / 2.0;
  constexpr int kPoints = kIconSamples * kIconSamples;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int covered = 0;
      int red = 0;
      int green = 0;
      int blue = 0;
      for (int j = 0; j < kIconSamples; ++j) {
        for (int i = 0; i < kIconSamples; ++i) {
          const double px = x + (i + 0.5) / kIconSamples;
          const double py = y + (j + 0.5) / kIconSamples;
          const std::uint8_t index = IconColourAt((px - radius) / radius, (py - radius) / radius);
          // Skipped samples stay out of the sums, so the black of the transparent ground does not
          // darken the edges.
          if (index == kIconTransparent) continue;
          const IconColour& c = kIconPalette[index];
          ++covered;
          red += c.red;
          green += c.green;
          blue += c.blue;
        }
      }
      // The pixel keeps its initial zeros, and the mean below never divides by zero.
      if (covered == 0) continue;
      // Adding half the divisor rounds to nearest. With 32 of 64 points covered, alpha is (8160 +
      // 32) / 64 = 128; with all 64 it is 255.
      const auto mean = [covered](int sum) { return static_cast<std::uint8_t>((sum + covered / 2) / covered); };
      image.pixels[static_cast<std::size_t>(y * size + x)] = {
          mean(red), mean(green), mean(blue), static_cast<std::uint8_t>((covered * 255 + kPoints / 2) / kPoints)};
    }
  }
  return image;
}

}  // namespace sparkvale
