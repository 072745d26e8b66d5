// Puts frames straight into the window's own pixels (X11 shared memory, or
// SDL's window surface; window_pixels.h) with our own
// scaler, and tells the display server only the rectangles that changed. The whole window is
// drawn again after anything that may have spoiled it: the first frame, a
// new surface (a resize, a change of screen), an expose, the window shown or
// restored, or the owner's word (a recovery).
// Does not: pace the frames (presenter.h), load any GL where the window
//       system has its own framebuffer (X11, the off-screen drivers).
#pragma once

#include <SDL.h>

#include <memory>

#include "platform/pixel_buffer.h"
#include "platform/sdl/present/frame_painter.h"
#include "platform/sdl/present/window_pixels.h"

namespace sparkvale::sdl {

class WindowSurfacePresenter {
 public:
  WindowSurfacePresenter() = default;
  ~WindowSurfacePresenter() { Detach(); }
  WindowSurfacePresenter(const WindowSurfacePresenter&) = delete;
  WindowSurfacePresenter& operator=(const WindowSurfacePresenter&) = delete;

  // Takes the window's surface; false (SDL_GetError says why) where it has
  // none or its pixel format is one the scaler does not write.
  bool Attach(SDL_Window* window);
  void Detach();
  bool Attached() const { return window_ != nullptr; }
  // False with SDL_GetError set when SDL could not show the frame.
  bool Present(const PixelBuffer& front);
  void PresentWholeNext() { painter_.PaintWholeNext(); }
  // See WindowPixels::TakeAnswers.
  void TakeAnswers() {
    if (pixels_ != nullptr) pixels_->TakeAnswers();
  }
  // The whole window black, shown at once; the next frame is whole.
  void ShowBlack();

  Uint32 Format() const { return pixels_ != nullptr ? pixels_->Format() : Uint32{SDL_PIXELFORMAT_UNKNOWN}; }
  const char* Name() const { return pixels_ != nullptr ? pixels_->Name() : ""; }
  bool Filtered() const { return painter_.Scaler().Filtered(); }
  // The rectangles sent with the last frame.
  const std::vector<SDL_Rect>& LastSent() const { return sent_; }

 private:
  static int OnEvent(void* self, SDL_Event* event);

  SDL_Window* window_ = nullptr;
  Uint32 windowId_ = 0;
  std::unique_ptr<WindowPixels> pixels_;
  FramePainter painter_;
  std::vector<SDL_Rect> sent_;
};

}  // namespace sparkvale::sdl
