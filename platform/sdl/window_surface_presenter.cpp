// Frames into the window's own pixels; see window_surface_presenter.h.
#include "platform/sdl/window_surface_presenter.h"

namespace sparkvale::sdl {

// A failed call leaves the presenter detached, as window_ is set only after Describe has accepted
// the format. windowId_ is set before the watch is added, because OnEvent compares events with it.
bool WindowSurfacePresenter::Attach(SDL_Window* window) {
  Detach();
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || !Describe(surface)) return false;
  window_ = window;
  windowId_ = SDL_GetWindowID(window);
  SDL_AddEventWatch(&WindowSurfacePresenter::OnEvent, this);
  painter_.PaintWholeNext();
  return true;
}

// A set window_ also means that the event watch is installed. The surface belongs to SDL, so it is
// forgotten here, not freed.
void WindowSurfacePresenter::Detach() {
  if (window_ != nullptr) SDL_DelEventWatch(&WindowSurfacePresenter::OnEvent, this);
  window_ = nullptr;
  surface_ = nullptr;
  format_ = SDL_PIXELFORMAT_UNKNOWN;
  painter_ = FramePainter{};
}

// The members change only once the format is accepted: a refusal leaves the former description in
// place and its reason in SDL_GetError.
bool WindowSurfacePresenter::Describe(SDL_Surface* surface) {
  OutputPixels output;
  if (!OutputKindOf(surface->format->format, output.kind, output.layout)) {
    SDL_SetError("the window's pixel format %s is not one drawn into directly",
                 SDL_GetPixelFormatName(surface->format->format));
    return false;
  }
  output.black = SDL_MapRGBA(surface->format, 0, 0, 0, 255);
  output.pixels = surface->pixels;
  output.pitch = surface->pitch;
  output.width = surface->w;
  output.height = surface->h;
  surface_ = surface;
  format_ = surface->format->format;
  output_ = output;
  return true;
}

// Run by SDL as each event is queued, on the thread that pumps them.
int WindowSurfacePresenter::OnEvent(void* self, SDL_Event* event) {
  auto* presenter = static_cast<WindowSurfacePresenter*>(self);
  if (event->type != SDL_WINDOWEVENT || event->window.windowID != presenter->windowId_) return 1;
  switch (event->window.event) {
    // After any of these the window may have lost pixels drawn earlier, so the next frame cannot
    // build on them.
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      presenter->PresentWholeNext();
      break;
    default:
      break;
  }
  return 1;
}

bool WindowSurfacePresenter::Present(const PixelBuffer& front) {
  // SDL makes a new surface after a resize; the old one is gone.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  // A new surface can get the address of the freed one, so the pixel pointer, size and format are
  // compared too. Fresh pixels hold nothing of the earlier frames, hence the whole repaint.
  if (surface != surface_ || surface->pixels != output_.pixels || surface->w != output_.width ||
      surface->h != output_.height || surface->format->format != format_) {
    if (!Describe(surface)) return false;
    painter_.PaintWholeNext();
  }
  const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
  const std::vector<SDL_Rect>& drawn = painter_.Paint(front, output_);
  if (locked) SDL_UnlockSurface(surface);
  sent_.assign(drawn.begin(), drawn.end());
  // A frame with nothing to redraw counts as presented, without a call to SDL.
  if (sent_.empty()) return true;
  return SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size())) == 0;
}

}  // namespace sparkvale::sdl
