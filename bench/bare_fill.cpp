/*
 * Each function gives FillPass a lambda that writes one pixel and returns the pass's result, so
 * the variants differ only in rows covered or in how the write is called.
 */
#include "bench/bare_fill.h"

#include "bench/fill_pass.h"

namespace sparkvale::bench {

Long FillThroughBareFunction(BareSurface& surface) {
  return FillPass([&surface](Integer x, Integer y, Long v) { BareSetPixel(surface, x, y, v); });
}

Long FillSmallThroughBareFunction(BareSurface& surface) {
  return FillPass<kSmallRows>([&surface](Integer x, Integer y, Long v) { BareSetPixel(surface, x, y, v); });
}

Long FillThroughBarePointer(BareSurface& surface, void (*write)(BareSurface&, Long, Long, Long)) {
  return FillPass([&surface, write](Integer x, Integer y, Long v) { write(surface, x, y, v); });
}

}  // namespace sparkvale::bench
