// The window icon, drawn in code: a four-pointed spark on a transparent
// ground, in two sizes (32 x 32 and 16 x 16) from one 16-colour palette.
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

// `size` must be 16 or 32.
IconImage DrawIcon(int size);

}  // namespace sparkvale
