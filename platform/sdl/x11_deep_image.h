// The pixels of a 30-bit X11 window as an X shared-memory image of its own
// visual (SDL 2.26 knows no pixel format for one; window_pixels.h).
#pragma once

#include <SDL.h>

#include <memory>

#include "platform/sdl/window_pixels.h"

namespace sparkvale::sdl {

// Null where the window is not an X11 window of 30-bit colour or the
// server has no shared memory.
std::unique_ptr<WindowPixels> OpenX11DeepImage(SDL_Window* window);

}  // namespace sparkvale::sdl
