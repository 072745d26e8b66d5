// One pass of single-pixel writes through the bare reference function, in a
// file of its own like interface_fill.cpp, so that both loops are compiled
// alike and neither moves when the benchmark file changes.
#pragma once

#include "bench/bare_pixel.h"

namespace sparkvale::bench {

Long FillThroughBareFunction(BareSurface& surface);
// The same over the first kSmallRows rows of a surface that has that many.
constexpr Integer kSmallRows = 200;
Long FillSmallThroughBareFunction(BareSurface& surface);
// The same through a function pointer read once per pass.
Long FillThroughBarePointer(BareSurface& surface, void (*write)(BareSurface&, Long, Long, Long));

}  // namespace sparkvale::bench
