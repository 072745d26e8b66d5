// The memory a window shows, drawn into directly, and the word to the
// display server that parts of it changed: on X11 with a server on this
// machine an X shared-memory image of the window's own visual
// (x11_shared_image.h), elsewhere SDL's window surface (a remote X server,
// the off-screen drivers' own memory).
#pragma once

#include <SDL.h>

#include <memory>

#include "platform/sdl/present/frame_scaler.h"

namespace sparkvale::sdl {

class WindowPixels {
 public:
  virtual ~WindowPixels() = default;
  // The pixels to draw into, made again if the window's size changed (then
  // `fresh` is set: nothing drawn before is there). False with SDL_GetError
  // set when there are none.
  virtual bool Acquire(OutputPixels& output, bool& fresh) = 0;
  // Shows the rectangles drawn since the last Send.
  virtual bool Send(const SDL_Rect* rects, int count) = 0;
  // Takes the display server's answers to what was sent, if they have come,
  // so that they do not wait for the message pump.
  virtual void TakeAnswers() {}
  // The SDL pixel format, or SDL_PIXELFORMAT_UNKNOWN where SDL has none.
  virtual Uint32 Format() const = 0;
  virtual const char* Name() const = 0;
};

// The window's pixels by the first means that works for it; null (with
// SDL_GetError set) where none does.
std::unique_ptr<WindowPixels> OpenWindowPixels(SDL_Window* window);

}  // namespace sparkvale::sdl
