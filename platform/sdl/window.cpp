// The SDL window; see window.h.
#include "platform/sdl/window.h"

#include <cstring>
#include <string>

#include "icon/window_icon.h"
#include "platform/errors.h"
#include "platform/sdl/screen_saver.h"
#include "platform/sdl/window_system.h"

namespace sparkvale::sdl {

SurfacePtr MakeIconSurface(int size) {
  const IconImage image = DrawIcon(size);
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, size, size, 8, SDL_PIXELFORMAT_INDEX8));
  if (!surface) return nullptr;
  SDL_Color colours[kIconPalette.size()];
  for (std::size_t i = 0; i < kIconPalette.size(); ++i) {
    colours[i] = SDL_Color{kIconPalette[i].red, kIconPalette[i].green, kIconPalette[i].blue, 255};
  }
  SDL_SetPaletteColors(surface->format->palette, colours, 0, static_cast<int>(kIconPalette.size()));
  for (int y = 0; y < size; ++y) {
    std::memcpy(static_cast<Uint8*>(surface->pixels) + y * surface->pitch,
                &image.indices[static_cast<std::size_t>(y * size)], static_cast<std::size_t>(size));
  }
  SDL_SetColorKey(surface.get(), SDL_TRUE, kIconTransparent);
  return surface;
}

Window::Window(bool devicePixels) {
  const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | (devicePixels ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
  window_ = SDL_CreateWindow("Sparkvale", kLeft, kTop, kWidth, kHeight, flags);
  if (window_ == nullptr) {
    RaiseDisplayFailure("creating the window", result::kDeviceFailure, SDL_GetError());
  }
  // An icon is a courtesy: a desktop that cannot show it costs nothing.
  icon32_ = MakeIconSurface(32);
  icon16_ = MakeIconSurface(16);
  if (icon32_) SDL_SetWindowIcon(window_, icon32_.get());
  TheWindowSystem().PrepareWindow(window_);
}

Window::~Window() {
  if (window_ == nullptr) return;
  TheWindowSystem().BeforeDestroy(window_, kGiveBackWaitMs);
  StopKeepingScreenAwake(window_);
  SDL_DestroyWindow(window_);
}

void Window::Show() {
  // (Wayland of this era has no icon protocol: there the desktop entry's
  // icon shows.)
  WindowSystem& system = TheWindowSystem();
  system.BeforeShow(window_);
  SDL_ShowWindow(window_);
  system.AfterShow(window_);
  SDL_RaiseWindow(window_);
  system.RequestFocus(window_);
}

void Window::PrepareFullScreenShow(const char* operation) {
  // While the window is hidden SDL only notes the request; it makes it
  // again once the window is shown, where it then changes nothing.
  if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    RaiseDisplayFailure(operation, result::kDeviceFailure, std::string("full screen refused: ") + SDL_GetError());
  }
  // Laid over the screen by the program: put back when the full screen ends.
  if (TheWindowSystem().PrepareFullScreenMap(window_)) coveredHere_ = true;
}

void Window::SetFullScreen(bool on, const char* operation) {
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    RaiseDisplayFailure(operation, result::kDeviceFailure,
                        std::string(on ? "full screen refused: " : "leaving full screen refused: ") + SDL_GetError());
  }
  WindowSystem& system = TheWindowSystem();
  if (on) {
    coveredHere_ = system.AwaitFullScreenTaken(window_, kCoverWaitMs, kStateWaitMs) || coveredHere_;
    SDL_RaiseWindow(window_);
    system.RequestFocus(window_);
    return;
  }
  // SDL's own wait after the request ends as soon as the window moves,
  // which the window manager may do before it drops the full screen from
  // the window's state: a window unmapped then would stay listed as full
  // screen.
  system.AwaitFullScreenGivenBack(window_, kGiveBackWaitMs);
  if (coveredHere_) {
    system.PlaceWindow(window_, SDL_Rect{kLeft, kTop, kWidth, kHeight});
    coveredHere_ = false;
  }
}

}  // namespace sparkvale::sdl
