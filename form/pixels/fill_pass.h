// One pass of the fill-rate benchmark over the work surface: column by
// column, one write of pixel value 0 a pixel, each write counted with the
// checked addition. The benchmark runs it, and bench/ runs the same loop with
// other writes in place of the interface's, so the two cannot drift apart.
#pragma once

#include "form/display_mode.h"
#include "platform/numbers.h"
#include "platform/types.h"

namespace sparkvale {

// Calls write(x, y, 0) for every pixel and returns `pixels` plus the writes.
template <Integer Rows = kModeHeight, typename Write>
Long FillPass(Long pixels, const Write& write) {
  for (Integer x = 0; x < kModeWidth; ++x) {
    for (Integer y = 0; y < Rows; ++y) {
      write(x, y, 0);
      pixels = numbers::AddLong(pixels, 1);
    }
  }
  return pixels;
}

}  // namespace sparkvale
