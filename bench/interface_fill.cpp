#include "bench/interface_fill.h"

#include "bench/fill_pass.h"

namespace sparkvale::bench {

Long FillThroughInterface(SurfaceHolder& holder) {
  return FillPass([&holder](Integer x, Integer y, Long v) { holder.WorkSurface->SetLockedPixel(x, y, v); });
}

}  // namespace sparkvale::bench
