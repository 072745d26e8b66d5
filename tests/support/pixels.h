// What a simulated surface holds.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/display.h"
#include "platform/sim/sim_surface.h"

namespace sparkvale {

inline const sim::SimSurface& AsSim(const DirectDrawSurface7& surface) {
  return dynamic_cast<const sim::SimSurface&>(surface);
}

// How many pixels of `surface` are not black.
inline long NonZeroPixels(const DirectDrawSurface7& surface) {
  const auto pixels = AsSim(surface).Pixels().Pixels();
  return std::count_if(pixels.begin(), pixels.end(), [](std::uint16_t pixel) { return pixel != 0; });
}

}  // namespace sparkvale
