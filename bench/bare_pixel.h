// The reference for the per-pixel write: the least a bounds-checked,
// non-inlined single-pixel store can cost. Defined in its own file so that
// the compiler cannot see into it from the benchmark loop.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace sparkvale::bench {

struct BareSurface {
  std::vector<std::uint16_t> pixels;
  Long width = 0;
  Long height = 0;
};

// Stores the low 16 bits of `value` at (x, y); throws std::out_of_range
// outside the surface.
[[gnu::noinline]] void BareSetPixel(BareSurface& surface, Long x, Long y, Long value);

}  // namespace sparkvale::bench
