// The spark icon; see window_icon.h.
#include "icon/window_icon.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace sparkvale {

// Paints the spark icon as palette indices, testing each pixel's place against nested shapes
// measured from the centre. DrawIcon only narrows the sizes accepted and leaves the painting to
// DrawIconAtSize.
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

IconImage DrawIconAtSize(int size) {
  if (size < 16 || size > 256) throw std::invalid_argument("icon size must be from 16 to 256");
  IconImage image{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), kIconTransparent)};
  // Coordinates name pixel middles, so 16 pixels centre on 7.5 and the picture comes out
  // symmetric. Divided by the radius of 8, the outermost column lies at 0.9375.
  const double centre = (size - 1) / 2.0;
  const double radius = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = std::abs(x - centre) / radius;
      const double dy = std::abs(y - centre) / radius;
      // A four-pointed star: |x|^0.5 + |y|^0.5 <= 1 has concave sides.
      const double star = std::sqrt(dx) + std::sqrt(dy);
      const double disc = std::hypot(dx, dy);
      std::uint8_t colour = kIconTransparent;
      // Later tests overwrite earlier ones, so their order puts the white core on top. A pixel
      // that passes none stays transparent.
      if (disc <= kIconDiscRadius) colour = kIconNavy;
      if (star <= 1.0) colour = kIconOlive;
      if (star <= kIconInnerStar) colour = kIconYellow;
      if (disc <= kIconCoreRadius) colour = kIconWhite;
      image.indices[static_cast<std::size_t>(y * size + x)] = colour;
    }
  }
  return image;
}

}  // namespace sparkvale
