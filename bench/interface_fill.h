// One pass of single-pixel writes through the display interface. In a file
// of its own that sees only the interface, as the program's benchmark does:
// where the compiler can see the real surface class it guesses the target
// of the virtual call and inlines it, which the program never gets.
#pragma once

#include <memory>

#include "platform/display.h"

namespace sparkvale::bench {

// The surface must be locked over 640 x 480. Returns the pixels written.
// As the fill-rate benchmark does it: the surface is read once.
Long FillThroughInterface(DirectDrawSurface7& surface);

// A work surface held as the program holds it.
struct SurfaceHolder {
  std::shared_ptr<DirectDrawSurface7> WorkSurface;
};
// The same pass, reading the shared pointer again for every pixel.
Long FillThroughInterfaceReread(SurfaceHolder& holder);

}  // namespace sparkvale::bench
