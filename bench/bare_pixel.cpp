/*
 * Checks the coordinates, then stores one pixel in a row-by-row array without padding: at width
 * 640, (3, 2) is index 1283.
 */
#include "bench/bare_pixel.h"

#include <stdexcept>

namespace sparkvale::bench {

void BareSetPixel(BareSurface& surface, Long x, Long y, Long value) {
  if (x < 0 || x >= surface.width || y < 0 || y >= surface.height) [[unlikely]] {
    throw std::out_of_range("pixel outside the surface");
  }
  surface.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.width) + static_cast<std::size_t>(x)] =
      static_cast<std::uint16_t>(value);
}

}  // namespace sparkvale::bench
