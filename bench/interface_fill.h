// One pass of single-pixel writes through the display interface. In a file
// of its own that sees only the interface, as the program's benchmark does:
// where the compiler can see the real surface class it guesses the target
// of the virtual call and inlines it, which the program never gets.
#pragma once

#include <memory>

#include "platform/display.h"

namespace sparkvale::bench {

// Held the way the program holds its work surface: a shared pointer to the
// interface, read again for every call.
struct SurfaceHolder {
  std::shared_ptr<DirectDrawSurface7> WorkSurface;
};

// The surface must be locked over 640 x 480. Returns the pixels written.
Long FillThroughInterface(SurfaceHolder& holder);

}  // namespace sparkvale::bench
