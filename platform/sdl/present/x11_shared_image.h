// An X11 window's pixels as an X shared-memory image of its own visual
// (16-bit 5-6-5, 24-bit or 30-bit colour), in place of SDL's window surface:
// SDL's waits for a round trip to the server after every update, where this
// one goes on as soon as the server's completion event has come (read with
// the events that come anyway); SDL 2.26 knows no pixel format for a 30-bit
// visual (so it has neither a window surface nor a software renderer there);
// and with SDL_FRAMEBUFFER_ACCELERATION set its window surface goes through
// a GL texture, which on a machine without a GPU costs many times as much.
#pragma once

#include <SDL.h>

#include <memory>

#include "platform/sdl/present/window_pixels.h"

namespace sparkvale::sdl {

// Null where the window is not an X11 window of such a visual or the
// server has no shared memory.
std::unique_ptr<WindowPixels> OpenX11SharedImage(SDL_Window* window);

}  // namespace sparkvale::sdl
