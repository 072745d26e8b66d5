// SDL's window surface as the window's pixels; see window_pixels.h.
#include "platform/sdl/present/window_pixels.h"

#include "platform/sdl/present/x11_shared_image.h"

namespace sparkvale::sdl {

namespace {

class SdlWindowSurface : public WindowPixels {
 public:
  explicit SdlWindowSurface(SDL_Window* window) : window_(window) {}

  bool Acquire(OutputPixels& output, bool& fresh) override {
    // SDL makes a new surface after a resize; the old one is gone.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return false;
    fresh = surface != surface_ || surface->pixels != output_.pixels || surface->w != output_.width ||
            surface->h != output_.height || surface->format->format != format_;
    if (fresh && !Describe(surface)) return false;
    output = output_;
    return true;
  }
  bool Send(const SDL_Rect* rects, int count) override {
    return SDL_UpdateWindowSurfaceRects(window_, rects, count) == 0;
  }
  Uint32 Format() const override { return format_; }
  const char* Name() const override { return "window surface"; }

  bool Describe(SDL_Surface* surface) {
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

 private:
  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;
  Uint32 format_ = SDL_PIXELFORMAT_UNKNOWN;
  OutputPixels output_;
};

}  // namespace

std::unique_ptr<WindowPixels> OpenWindowPixels(SDL_Window* window) {
  // On X11 with a server on this machine, an X shared-memory image of our
  // own: sent without waiting for the server each frame (SDL's window
  // surface waits for a round trip each time), and never a GL texture on
  // the CPU (where SDL_FRAMEBUFFER_ACCELERATION asks SDL for one). Anywhere
  // else (a remote X server, the off-screen drivers) SDL's window surface.
  if (auto image = OpenX11SharedImage(window)) return image;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return nullptr;
  auto pixels = std::make_unique<SdlWindowSurface>(window);
  if (pixels->Describe(surface)) return pixels;
  return nullptr;
}

}  // namespace sparkvale::sdl
