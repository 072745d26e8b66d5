/*
 * Runs FillPass with lambdas that write each pixel through SetLockedPixel.
 */
#include "bench/interface_fill.h"

#include "bench/fill_pass.h"

namespace sparkvale::bench {

Long FillThroughInterface(DirectDrawSurface7& surface) {
  return FillPass([&surface](Integer x, Integer y, Long v) { surface.SetLockedPixel(x, y, v); });
}

Long FillThroughInterfaceReread(SurfaceHolder& holder) {
  // Dereferenced for each pixel, so WorkSurface must stay set throughout the pass.
  return FillPass([&holder](Integer x, Integer y, Long v) { holder.WorkSurface->SetLockedPixel(x, y, v); });
}

}  // namespace sparkvale::bench
