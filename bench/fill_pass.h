// The fill-rate benchmark's loop, for the bench's pixel rows: column by
// column over 640 x 480, one call per pixel, each write counted with the
// program's checked addition.
#pragma once

#include "platform/numbers.h"
#include "platform/types.h"

namespace sparkvale::bench {

constexpr Integer kColumns = 640;
constexpr Integer kRows = 480;

template <Integer Rows = kRows, typename Write>
Long FillPass(const Write& write) {
  Long pixels = 0;
  for (Integer x = 0; x < kColumns; ++x) {
    for (Integer y = 0; y < Rows; ++y) {
      write(x, y, 0);
      pixels = numbers::AddLong(pixels, 1);
    }
  }
  return pixels;
}

}  // namespace sparkvale::bench
