// What a simulated surface holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/display.h"
#include "platform/sim/call_record.h"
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

using PixelPositions = std::set<std::pair<Long, Long>>;

// Where `surface` is not black.
inline PixelPositions LitPositions(const DirectDrawSurface7& surface) {
  const auto& pixels = AsSim(surface).Pixels();
  PixelPositions lit;
  for (Long y = 0; y < pixels.Height(); ++y) {
    for (Long x = 0; x < pixels.Width(); ++x) {
      if (pixels.At(x, y) != 0) lit.insert({x, y});
    }
  }
  return lit;
}

// Where the last run of pixel writes in `records` left a value other than
// black, on the surface named `surface` (nothing if that run wrote another).
// After a frame the last run is the star plotter's.
inline PixelPositions LitByTheLastWrites(const std::vector<sim::CallRecord>& records, const std::string& surface) {
  const auto last = std::find_if(records.rbegin(), records.rend(),
                                 [](const sim::CallRecord& record) { return record.operation == "SetLockedPixel"; });
  if (last == records.rend() || last->surface != surface) return {};
  std::map<std::pair<Long, Long>, Long> lastWrite;
  for (std::size_t i = 0; i < last->Calls(); ++i) {
    const sim::CallRecord write = last->Write(i);
    lastWrite[{write.values[0], write.values[1]}] = write.values[2];
  }
  PixelPositions lit;
  for (const auto& [position, value] : lastWrite) {
    if (static_cast<std::uint16_t>(value) != 0) lit.insert(position);
  }
  return lit;
}

}  // namespace sparkvale
