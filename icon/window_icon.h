// The window icon, drawn in code: a four-pointed spark on a transparent
// ground, in two sizes (32 x 32 and 16 x 16) from one 16-colour palette.
// The same shapes make the installed images at every size, anti-aliased,
// and the scalable one.
// Does not touch SDL: the SDL backend turns the images into the window's
// icon (platform/sdl/window.cpp), and packaging/ into the installed images.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sparkvale {

struct IconColour {
  std::uint8_t red, green, blue;
};

// The 16 standard colours; index 0 (black) is the transparent ground.
extern const std::array<IconColour, 16> kIconPalette;
constexpr std::uint8_t kIconTransparent = 0;

struct IconImage {
  int size = 0;                       // width and height
  std::vector<std::uint8_t> indices;  // row by row, each < 16
};

// The shapes, painted in this order over the transparent ground, each
// measured from the centre in units of half the icon's width:
//   a navy disc of radius kIconDiscRadius;
//   an olive four-pointed star, sqrt|x| + sqrt|y| <= 1: its points reach the
//   edges' middles, its sides are parabolas;
//   a yellow star within it, sqrt|x| + sqrt|y| <= kIconInnerStar;
//   a white disc of radius kIconCoreRadius.
constexpr double kIconDiscRadius = 0.92;
constexpr double kIconInnerStar = 0.85;
constexpr double kIconCoreRadius = 0.2;
constexpr std::uint8_t kIconNavy = 4;
constexpr std::uint8_t kIconOlive = 3;
constexpr std::uint8_t kIconYellow = 11;
constexpr std::uint8_t kIconWhite = 15;

// The palette index of the shapes at a point measured from the centre in
// units of half the icon's width.
std::uint8_t IconColourAt(double x, double y);

// The window's images: `size` must be 16 or 32.
IconImage DrawIcon(int size);
// The shapes at `size` from 16 to 256, one point a pixel (its centre).
IconImage DrawIconAtSize(int size);

// One pixel of an anti-aliased image: the mean colour of the shapes over
// the part of the pixel they cover (not premultiplied), and that part as
// alpha, 0 (none) to 255 (all).
struct IconPixel {
  std::uint8_t red, green, blue, alpha;
  bool operator==(const IconPixel&) const = default;
};
struct SmoothIconImage {
  int size = 0;                   // width and height
  std::vector<IconPixel> pixels;  // row by row
};
// Points a pixel along each axis for the anti-aliased images.
constexpr int kIconSamples = 8;
// The installed images, anti-aliased: `size` from 16 to 256, each pixel
// from kIconSamples x kIconSamples points spread evenly over it.
SmoothIconImage DrawSmoothIcon(int size);

}  // namespace sparkvale
